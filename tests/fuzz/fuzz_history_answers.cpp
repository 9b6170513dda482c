// The history window reading its answers: the ticket list, the results list, the report
// and a cancellation, for the game the first byte chooses; the rest answers every request.
#include "FuzzSession.h"
#include "core/Scene.h"
#include "scenes/card12/Card12HistoryController.h"
#include "scenes/card16/Card16HistoryController.h"
#include "scenes/card52/Card52HistoryController.h"
#include "scenes/number/NumHistoryController.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FuzzSession &s = FuzzSession::get();
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    auto *scene = new Scene(QStringLiteral("history"));
    HistoryController *h = nullptr;
    switch (data[0] % 4) {
    case 0: h = new Card12HistoryController(scene); break;
    case 1: h = new Card16HistoryController(scene); break;
    case 2: h = new Card52HistoryController(scene); break;
    default: h = new NumHistoryController(scene); break;
    }
    scene->start();
    h->GetTickets();
    h->GetResults();
    h->getTodayReport();
    h->ShowReport();
    for (int round = 0; round < 3; ++round) {
        s.net.answerAll(body);
        FuzzSession::settle();
    }
    h->Cancle(QStringLiteral("1"), QStringLiteral("10"));
    for (int round = 0; round < 3; ++round) {
        s.net.answerAll(body);
        FuzzSession::settle();
    }
    scene->end();
    delete scene;
    FuzzSession::settle();
    return 0;
}
