#include "login/Authentication.h"
#include "core/CredentialStore.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"
#include "core/Terminal.h"
#include "login/DeviceId.h"

Authentication::Authentication(Scene *scene)
    : Controller(scene),
      m_username(new InputField(this)),
      m_password(new InputField(this)),
      m_errormsg(new TextLabel(this)),
      m_alertText(new TextLabel(this)),
      m_notice(new TextLabel(this)),
      m_loginBtn(new Button(this, true)),
      m_alertwindow(new Panel(this, false)),
      m_updateWindow(new Panel(this, false)),
      m_rem(new CheckBox(this, false)),
      m_ownVersion(QString::number(Terminal::versionNumber()))
{
}

void Authentication::start()
{
    // The device type goes out with the login, so it is settled before any request.
    m_devicetype = QStringLiteral("Phone");
    emit deviceTypeChanged();
    Version();
    fillRemembered();
}

void Authentication::fillRemembered()
{
    CredentialStore::readPassword(this, [this](const QString &remembered) {
        if (ended())
            return;
        if (remembered.isEmpty()) {
            qCInfo(lcLogin) << "no remembered password";
            return;
        }
        // After a logout the stored name is empty; the field then starts empty as well.
        m_username->setText(StoredSettings::getString(QStringLiteral("uname")));
        m_password->setText(remembered);
        qCInfo(lcLogin) << "remembered credentials filled in";
    });
}

void Authentication::Version()
{
    call(Protocol::version(), [this](const ServerReply &r) {
        if (!r.success())
            return; // a failed transfer is already logged; a refusal changes nothing
        m_notice->setText(r.answer.text(QStringLiteral("notice")));
        const qint64 newest = r.answer.integer(QStringLiteral("version"));
        bool whole = false;
        const qint64 mine = m_ownVersion.trimmed().toLongLong(&whole);
        if (!whole) {
            qCWarning(lcLogin).noquote() << "this client's version" << m_ownVersion
                                         << "is not a whole number; no update check";
            return;
        }
        if (mine < newest) {
            qCInfo(lcLogin) << "server offers version" << newest << "; this client is" << mine;
            m_updateWindow->setShown(true);
        }
    });
}

void Authentication::OnLoginButtonClicked()
{
    // One login at a time: the button stays unusable until the answer is handled.
    if (!m_loginBtn->interactable())
        return;
    m_loginBtn->setInteractable(false);
    Login();
}

void Authentication::Login()
{
    const QString typedPassword = m_password->text();
    const QString query = Protocol::login(m_username->text(), typedPassword, DeviceId::get(), m_devicetype);
    call(query, [this, typedPassword](const ServerReply &r) {
        // Whatever came back, the agent can press again: also after an answer the JSON
        // reader rejects, which otherwise would leave the only way forward unusable.
        m_loginBtn->setInteractable(true);
        if (r.transferFailed || r.rejected())
            return; // logged by the call; nothing is shown

        if (r.success()) {
            StoredSettings::setString(QStringLiteral("uname"), r.answer.text(QStringLiteral("name")));
            if (m_rem->checked())
                CredentialStore::writePassword(typedPassword, nullptr, [](bool ok) {
                    if (ok)
                        qCInfo(lcLogin) << "password remembered";
                });
            StoredSettings::setString(QStringLiteral("balance"), r.answer.text(QStringLiteral("balance")));
            qCInfo(lcLogin) << "logged in";
            SceneManager::instance()->load(QStringLiteral("Menu"));
            return;
        }

        const QString message = r.answer.message();
        if (message == QLatin1String("banned")) {
            m_alertText->setText(bannedText());
        } else if (message == QLatin1String("wrong_device")) {
            m_alertText->setText(wrongDeviceText());
        } else {
            m_alertText->setText(invalidText());
            m_errormsg->setText(message);
        }
        qCInfo(lcLogin).noquote() << "login refused:" << (message.isNull() ? QStringLiteral("(no message)") : message);
        m_alertwindow->setShown(true);
    });
}

void Authentication::OnUpdateButtonClicked()
{
    if (StaticStrings::updatePage.isEmpty()) {
        qCWarning(lcLogin) << "no update page is configured";
        return;
    }
    SceneManager::instance()->openUrl(StaticStrings::updatePage);
}

void Authentication::CloseAlert() { m_alertwindow->setShown(false); }
