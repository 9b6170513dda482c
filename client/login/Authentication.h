#pragma once
// The login screen: checks this client's version with the game server, offers the update
// page when the server knows a newer one, pre-fills the remembered credentials and logs
// the agent in. On success the agent's name and balance are stored and the lobby opens.
#include "core/Controller.h"
#include "core/Fields.h"

#include <QtQml/qqmlregistration.h>

class Authentication : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the login scene")
    Q_PROPERTY(InputField *username READ usernameField CONSTANT)
    Q_PROPERTY(InputField *password READ passwordField CONSTANT)
    Q_PROPERTY(TextLabel *errormsg READ errormsgLabel CONSTANT)
    Q_PROPERTY(TextLabel *alertText READ alertTextLabel CONSTANT)
    Q_PROPERTY(TextLabel *notice READ noticeLabel CONSTANT)
    Q_PROPERTY(Button *LoginBtn READ loginBtn CONSTANT)
    Q_PROPERTY(Panel *alertwindow READ alertWindow CONSTANT)
    Q_PROPERTY(Panel *update_window READ updateWindow CONSTANT)
    Q_PROPERTY(CheckBox *rem READ remember CONSTANT)
    Q_PROPERTY(QString devicetype READ deviceType NOTIFY deviceTypeChanged)

public:
    explicit Authentication(Scene *scene);

    InputField *usernameField() const { return m_username; }
    InputField *passwordField() const { return m_password; }
    TextLabel *errormsgLabel() const { return m_errormsg; }
    TextLabel *alertTextLabel() const { return m_alertText; }
    TextLabel *noticeLabel() const { return m_notice; }
    Button *loginBtn() const { return m_loginBtn; }
    Panel *alertWindow() const { return m_alertwindow; }
    Panel *updateWindow() const { return m_updateWindow; }
    CheckBox *remember() const { return m_rem; }
    QString deviceType() const { return m_devicetype; }

    // This client's own version as the build gives it; compared with the server's
    // "version" only when it is a whole number. Tests set other texts.
    QString ownVersion() const { return m_ownVersion; }
    void setOwnVersion(const QString &v) { m_ownVersion = v; }

    void start() override;

    Q_INVOKABLE void OnLoginButtonClicked();
    Q_INVOKABLE void OnUpdateButtonClicked();
    Q_INVOKABLE void CloseAlert();

    // The alert texts of the refusals.
    static QString bannedText() { return QStringLiteral(" Your Account is banned..!"); }
    static QString wrongDeviceText() { return QStringLiteral(" Device Mismatched ..!!"); }
    static QString invalidText() { return QStringLiteral("Invalid Id or Password..!"); }

signals:
    void deviceTypeChanged();

private:
    void Version();
    void Login();
    void fillRemembered();

    InputField *m_username;
    InputField *m_password;
    TextLabel *m_errormsg;
    TextLabel *m_alertText;
    TextLabel *m_notice;
    Button *m_loginBtn;
    Panel *m_alertwindow;
    Panel *m_updateWindow;
    CheckBox *m_rem;
    QString m_devicetype = QStringLiteral("Desktop");
    QString m_ownVersion;
};
