#include "login/Menu.h"
#include "core/CredentialStore.h"
#include "core/Log.h"
#include "core/Protocol.h"
#include "core/Scene.h"
#include "core/StoredSettings.h"

namespace {
QString storedName() { return StoredSettings::getString(QStringLiteral("uname")); }
}

Menu::Menu(Scene *scene)
    : Controller(scene),
      m_username(new TextLabel(this)),
      m_passStatus(new TextLabel(this)),
      // The layout keeps the switchable games hidden until the server says which are on.
      m_cardbtn12(new Panel(this, false)),
      m_cardbtn16(new Panel(this, false)),
      m_numberbtn(new Panel(this, false)),
      m_oldpass(new InputField(this)),
      m_newpass(new InputField(this))
{
}

void Menu::start()
{
    m_username->setText(QStringLiteral("Welcome ") + storedName());
    Get12ResultList();
}

// The opening sequence: each request starts once the one before has been handled, whatever
// its outcome. The recent-results answers are logged by the call and not used further.
void Menu::Get12ResultList()
{
    call(Protocol::results(Protocol::script(QStringLiteral("12card"))), [this](const ServerReply &) { Get16ResultList(); });
}

void Menu::Get16ResultList()
{
    call(Protocol::results(Protocol::script(QStringLiteral("16card"))), [this](const ServerReply &) {
        after(3.0, [this] { GetNumberResultList(); });
    });
}

void Menu::GetNumberResultList()
{
    call(Protocol::results(Protocol::script(QStringLiteral("number"))), [this](const ServerReply &) {
        after(3.0, [this] { Checkgame(); });
    });
}

void Menu::Checkgame()
{
    call(Protocol::checkGame(storedName()), [this](const ServerReply &r) {
        if (r.success()) {
            // Only the JSON number 0 switches a game on; "0", a missing key or any other
            // value keeps it off.
            m_cardbtn12->setShown(r.answer.isNumber(QStringLiteral("12card"), 0));
            m_cardbtn16->setShown(r.answer.isNumber(QStringLiteral("16card"), 0));
            m_numberbtn->setShown(r.answer.isNumber(QStringLiteral("number_game"), 0));
        } else if (!r.transferFailed) {
            qCInfo(lcLogin).noquote() << "game switches refused:" << r.answer.message();
        }
        if (!m_gamesChecked) {
            m_gamesChecked = true;
            emit gamesCheckedChanged();
        }
    });
}

void Menu::openGame(const QString &scene)
{
    StoredSettings::setInt(QStringLiteral("Show"), 0);
    SceneManager::instance()->load(scene);
}

void Menu::Card12() { openGame(QStringLiteral("12Card")); }
void Menu::Card16() { openGame(QStringLiteral("16Card")); }
void Menu::Card52() { openGame(QStringLiteral("52Card")); }
void Menu::Number() { openGame(QStringLiteral("Number")); }

void Menu::Exit()
{
    StoredSettings::setString(QStringLiteral("uname"), QString(""));
    qCInfo(lcLogin) << "logged out";
    SceneManager::instance()->load(QStringLiteral("Login"));
}

void Menu::ExitNow() { SceneManager::instance()->quit(); }
void Menu::Minimize() { SceneManager::instance()->setFullScreen(false); }
void Menu::Maximized() { SceneManager::instance()->setFullScreen(true); }
void Menu::Change() { ChangePassword(); }

void Menu::ChangePassword()
{
    const QString oldPassword = m_oldpass->text();
    const QString newPassword = m_newpass->text();
    call(Protocol::changePassword(storedName(), oldPassword, newPassword),
         [this, oldPassword, newPassword](const ServerReply &r) {
             if (r.transferFailed || r.rejected())
                 return; // logged by the call; the status keeps its text
             m_passStatus->setText(r.answer.message());
             m_passStatus->setColor(r.success() ? StatusColor::done() : StatusColor::refused());
             if (r.success())
                 replaceRememberedPassword(oldPassword, newPassword);
         });
}

void Menu::replaceRememberedPassword(const QString &oldPassword, const QString &newPassword)
{
    // A remembered password that the server no longer accepts would be filled in at the
    // next login and fail (and count towards the lock): when the vault holds the password
    // just changed, keep it in step. Another agent's remembered password stays.
    CredentialStore::readPassword(nullptr, [oldPassword, newPassword](const QString &remembered) {
        if (!remembered.isEmpty() && remembered == oldPassword)
            CredentialStore::writePassword(newPassword);
    });
}
