#pragma once
// What every draw screen offers the rest of its scene: the wheel writes the result text
// and calls the stop operations; the bet board and the history read the game-id label
// and ask for a balance refresh. The four screens (12-card, 16-card, 52-card, Number)
// derive from it.
#include "core/Controller.h"
#include "core/Fields.h"
#include "core/Protocol.h"

#include <QtQml/qqmlregistration.h>

class GameDefinition;
class QRandomGenerator;
class WheelPiece;

// What the wheel hands its screen when it stops.
struct WheelStop
{
    bool oneRing = false;
    int mainresult = 0;               // the card code of the result (two rings)
    int ratio = 0;                    // its multiplier (two rings)
    const WheelPiece *landed = nullptr;
};

class DrawScreen : public Controller
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Controller::Controller;

    // The definition of the screen's game: its code, deck, draw table and wheel.
    virtual const GameDefinition &definition() const = 0;
    // Card name of a card code, as this screen names it ("" outside its table).
    virtual QString getCard(int code) const = 0;

    // What the wheel writes into the result text while it turns, a new text at each
    // update: the name of a random card code of the game's flicker range, or that code
    // itself on the Number screen.
    virtual QString flickerText(QRandomGenerator &rng) const;
    // What it writes there when it stops: the card name and the multiplier ("QD\n1X"), or
    // on one ring the label of the piece it landed on.
    virtual QString stopText(const WheelStop &stop) const;

    // Called by the wheel when it stops.
    virtual void GetDetailsNow() = 0;
    virtual void VisResult() = 0;
    virtual void GetResultUpdate() = 0;
    virtual void LastWin() = 0;
    // Other controllers ask for a balance refresh through it.
    virtual void UpdateBalance() = 0;
    // The stored balance changed without the screen's own request (a sale): show it.
    virtual void showStoredBalance() {}

    // Labels and panels the wheel and the other controllers use.
    virtual TextLabel *resultText() const = 0;
    virtual TextLabel *gameidLabel() const = 0;
    virtual Panel *loadingWindow() const = 0;      // LoadingWindoww
    virtual Panel *loadingCheckTime() const = 0;   // LOADINGcHECKTIME
    virtual Panel *waitCanvas() const { return nullptr; } // the Number screen's waitcanvas
};
