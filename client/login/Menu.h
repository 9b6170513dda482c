#pragma once
// The lobby: greets the agent, shows the game buttons the server's game switches allow,
// opens a game's screen, changes the agent's password, logs out, switches between windowed
// and full-screen mode, and quits.
#include "core/Controller.h"
#include "core/Fields.h"

#include <QtQml/qqmlregistration.h>

class Menu : public Controller
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LobbyMenu)
    QML_UNCREATABLE("made with the lobby scene")
    Q_PROPERTY(TextLabel *username READ usernameLabel CONSTANT)
    Q_PROPERTY(TextLabel *passStatus READ passStatusLabel CONSTANT)
    Q_PROPERTY(Panel *cardbtn12 READ cardBtn12 CONSTANT)
    Q_PROPERTY(Panel *cardbtn16 READ cardBtn16 CONSTANT)
    Q_PROPERTY(Panel *numberbtn READ numberBtn CONSTANT)
    Q_PROPERTY(InputField *oldpass READ oldPass CONSTANT)
    Q_PROPERTY(InputField *newpass READ newPass CONSTANT)
    // True once the game-switch request has been handled, whatever its outcome; the layout
    // tells the agent the games are being checked until then.
    Q_PROPERTY(bool gamesChecked READ gamesChecked NOTIFY gamesCheckedChanged)

public:
    explicit Menu(Scene *scene);

    TextLabel *usernameLabel() const { return m_username; }
    TextLabel *passStatusLabel() const { return m_passStatus; }
    Panel *cardBtn12() const { return m_cardbtn12; }
    Panel *cardBtn16() const { return m_cardbtn16; }
    Panel *numberBtn() const { return m_numberbtn; }
    InputField *oldPass() const { return m_oldpass; }
    InputField *newPass() const { return m_newpass; }
    bool gamesChecked() const { return m_gamesChecked; }

    void start() override;

    Q_INVOKABLE void Card12();
    Q_INVOKABLE void Card16();
    Q_INVOKABLE void Card52();
    Q_INVOKABLE void Number();
    Q_INVOKABLE void Exit();
    Q_INVOKABLE void ExitNow();
    Q_INVOKABLE void Minimize();
    Q_INVOKABLE void Maximized();
    Q_INVOKABLE void Change();

signals:
    void gamesCheckedChanged();

private:
    // The opening sequence, one request after another.
    void Get12ResultList();
    void Get16ResultList();
    void GetNumberResultList();
    void Checkgame();
    void ChangePassword();
    static void replaceRememberedPassword(const QString &oldPassword, const QString &newPassword);
    void openGame(const QString &scene);

    TextLabel *m_username;
    TextLabel *m_passStatus;
    Panel *m_cardbtn12;
    Panel *m_cardbtn16;
    Panel *m_numberbtn;
    InputField *m_oldpass;
    InputField *m_newpass;
    bool m_gamesChecked = false;
};
