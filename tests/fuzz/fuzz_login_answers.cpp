// The login screen and the lobby reading their answers: the input answers the login, the
// lobby's opening requests (recent results, game switches) and a password change.
#include "FuzzSession.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "login/Authentication.h"
#include "login/Menu.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = FuzzSession::get();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    auto *scene = new Scene(QStringLiteral("login"));
    auto *auth = new Authentication(scene);
    auto *menu = new Menu(scene);
    auth->usernameField()->setText(QStringLiteral("agent 7"));
    auth->passwordField()->setText(QStringLiteral("secret"));
    auth->OnLoginButtonClicked();
    menu->start(); // the lobby's opening requests; the remembered password is not read here
    menu->oldPass()->setText(QStringLiteral("secret"));
    menu->newPass()->setText(QStringLiteral("secret2"));
    menu->Change();
    for (int round = 0; round < 6; ++round) {
        s.net.answerAll(body);
        FrameClock::instance()->advance(3.5); // the lobby's waits between its requests
        FuzzSession::settle();
    }
    scene->end();
    delete scene;
    FuzzSession::settle();
    return 0;
}
