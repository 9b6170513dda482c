#pragma once
// The ticket document: a one-page A8 PDF with the fixed lines, the bet lines and a Code 128
// barcode of the ticket id. One operation used by every bet board.
#include "core/tables/TicketGameValues.h"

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


// How the barcode of a ticket id is laid out on the A8 page (points).
struct TicketBarcodeGeometry
{
    bool ok = false;
    QString error;        // why the id cannot be encoded (empty id, characters Code 128 lacks)
    int modules = 0;      // width of the symbol in narrowest-bar units, quiet zones excluded
    int quietModules = 0; // quiet zone on each side, in the same units
    double barWidth = 0;  // points per module: 0.8, or less when the symbol would not fit
};

namespace TicketDocument {
// Deletes any file at path, then writes and closes the document there. On any failure
// (file not deletable or writable, a game id that is not a whole number) returns false
// with the reason in *error; the file is closed and no completed document is left.
bool write(const QString &path, const TicketInputs &in, const TicketGameValues &game, QString *error);

// The barcode layout the document uses for a ticket id on a page of pageWidth points.
TicketBarcodeGeometry barcodeGeometry(const QString &ticketId, double pageWidth = 148.0);

// The text of the draw time line's value for a game id, in the device's time zone; empty
// when the game id is not a whole number.
QString drawTimeFor(const QString &gameId);
}
