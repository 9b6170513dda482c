// The 12-card scene reading its answers: the input answers every request the draw screen,
// the wheel and the board make while the countdown runs through its marks and the draw
// moment, the wheel turns and a ticket is bought.
#include "FuzzSession.h"
#include "scenes/card12/Card12ButtonController.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "scenes/SceneCatalog.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSession &s = FuzzSession::get();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    StoredSettings::setString(QStringLiteral("balance"), QStringLiteral("100000"));
    Scene *scene = SceneCatalog::makeCard12();
    if (auto *board = scene->find<Card12ButtonController>())
        board->Toggelprint(false);
    scene->start();
    s.net.answerAll(body);
    // Large frames: the countdown crosses every mark and the draw moment in a few steps.
    for (int frame = 0; frame < 60 && !scene->ended(); ++frame) {
        FrameClock::instance()->advance(frame % 3 == 0 ? 7.0 : 0.25);
        s.net.answerAll(body);
        FuzzSession::settle();
        if (frame == 5) {
            if (auto *board = scene->find<Card12ButtonController>()) {
                board->add(QStringLiteral("sq"));
                board->BuyTicket();
            }
        }
    }
    scene->end();
    delete scene;
    FuzzSession::settle();
    return 0;
}
