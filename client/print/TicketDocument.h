#pragma once
// The ticket document: a one-page A8 PDF with the fixed lines, the bet lines and a Code 128
// barcode of the ticket id. One operation used by every bet board.
#include "core/Protocol.h"

#include <QString>

struct TicketInputs
{
    QString ticketId;
    QString agent;     // the stored "uname" when the document is written
    QString gameId;    // the draw id text the ticket was bought for
    qint64 total = 0;
    QString betLines;  // built by the board
    bool duplicate = false;
};

struct TicketGameValues
{
    QString titleLine; // "Game : Vodev 12", ...
    int smallPointSize = 7;
    static TicketGameValues forGame(Game g);
};

namespace TicketDocument {
// Deletes any file at path, then writes and closes the document there. On any failure
// (file not deletable or writable, a game id that is not a whole number) returns false
// with the reason in *error; the file is closed and no completed document is left.
bool write(const QString &path, const TicketInputs &in, const TicketGameValues &game, QString *error);
}
