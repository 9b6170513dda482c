#pragma once
// What every draw screen offers the rest of its scene: the wheel writes the result text
// and calls the stop operations; the bet board and the history read the game-id label
// and ask for a balance refresh. The four screens (12-card, 16-card, 52-card, Number)
// derive from it.
#include "core/Controller.h"
#include "core/Fields.h"
#include "core/Protocol.h"

class DrawScreen : public Controller
{
    Q_OBJECT
public:
    using Controller::Controller;

    virtual Game game() const = 0;
    // Card name of a card code, as this screen names it ("" outside its table).
    virtual QString getCard(int code) const = 0;

    // Called by the wheel when it stops.
    virtual void GetDetailsNow() = 0;
    virtual void VisResult() = 0;
    virtual void GetResultUpdate() = 0;
    virtual void LastWin() = 0;
    // Other controllers ask for a balance refresh through it.
    virtual void UpdateBalance() = 0;

    // Labels and panels the wheel and the other controllers use.
    virtual TextLabel *resultText() const = 0;
    virtual TextLabel *gameidLabel() const = 0;
    virtual Panel *loadingWindow() const = 0;      // LoadingWindoww
    virtual Panel *loadingCheckTime() const = 0;   // LOADINGcHECKTIME
    virtual Panel *waitCanvas() const { return nullptr; } // the Number screen's waitcanvas
};
