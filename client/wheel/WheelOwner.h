#pragma once
// What the wheel asks of the screen it turns for: what the result text shows while it
// turns, whether the screen's stop steps run before the pointer is shown again, and the
// steps themselves. The scene hands the wheel its owner; every draw screen is one.
#include <QObject>
#include <QString>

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

class WheelOwner
{
public:
    virtual ~WheelOwner() = default;

    // The screen as the wheel's log names it ("12card").
    virtual QString wheelOwnerName() const = 0;
    // One update of a turn: the result text shows a new flicker.
    virtual void showFlicker(QRandomGenerator &rng) = 0;
    // Whether the stop steps run before the pointer is shown again, or after it.
    virtual bool stopsBeforeIndicator() const = 0;
    // The stop steps in their order, as one unit: false where a field they need is missing,
    // and the steps after it do not run.
    virtual bool runStopSteps(const WheelStop &stop) = 0;
};

#define WheelOwner_iid "RetailTerminal.WheelOwner"
Q_DECLARE_INTERFACE(WheelOwner, WheelOwner_iid)
