#pragma once
// What sets one game's ticket document apart: its title line and its small font size
// (the frame, the other sizes and the barcode are the same for every game).
#include <QString>

struct TicketGameValues
{
    QString titleLine; // "Game : Vodev 12", ...
    int smallPointSize = 7;
};
