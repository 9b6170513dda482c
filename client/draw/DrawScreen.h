#pragma once
// What every draw screen offers the rest of its scene: to its wheel it is the owner that
// shows the flicker and runs the stop operations; its scene hands the bet board and the
// history its game-id label and has them ask it for the balance (GameScene). Every game's
// screen derives from it.
#include "core/Controller.h"
#include "core/Fields.h"
#include "wheel/WheelOwner.h"

#include <QtQml/qqmlregistration.h>

class GameDefinition;
class QRandomGenerator;

class DrawScreen : public Controller, public WheelOwner
{
    Q_OBJECT
    Q_INTERFACES(WheelOwner)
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

    // The wheel's owner: the screen's game code, its flicker, and its stop steps in their
    // order: the details asked again, the result shown, the loading panels hidden, the
    // winnings asked. A screen with more to do at the stop adds it around them.
    QString wheelOwnerName() const override;
    void showFlicker(QRandomGenerator &rng) override;
    bool stopsBeforeIndicator() const override;
    bool runStopSteps(const WheelStop &stop) override;

    // Called by the wheel when it stops.
    virtual void GetDetailsNow() = 0;
    virtual void VisResult() = 0;
    virtual void GetResultUpdate() = 0;
    virtual void LastWin() = 0;
    // A balance refresh, asked for by the history after a cancellation.
    virtual void UpdateBalance() = 0;
    // The stored balance changed without the screen's own request (a sale): show it.
    virtual void showStoredBalance() {}

    // Labels and panels the wheel and the other controllers use.
    virtual TextLabel *resultText() const = 0;
    virtual TextLabel *gameidLabel() const = 0;
    virtual Panel *loadingWindow() const = 0;      // LoadingWindoww
    virtual Panel *loadingCheckTime() const = 0;   // LOADINGcHECKTIME
};
