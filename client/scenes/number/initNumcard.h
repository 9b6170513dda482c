#pragma once
// The Number game's screen: the draw cycle against "number" as its definition sets it
// (games/NumberGame), turning a one-ring wheel onto the drawn number, with the Number won
// window, its wait and loading overlays and the ten number pictures.
#include "draw/DrawCycle.h"

#include <QtQml/qqmlregistration.h>

class initNumcard : public DrawCycle
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NumberScreen)
    QML_UNCREATABLE("made with the Number scene")
    Q_PROPERTY(TextLabel *alertwinText MEMBER alertwinText CONSTANT)
    Q_PROPERTY(TextLabel *boxwintext MEMBER boxwintext CONSTANT)
    Q_PROPERTY(Panel *WonAlertWindow MEMBER WonAlertWindow CONSTANT)
    Q_PROPERTY(Panel *LOADINGcHECKTIME MEMBER LOADINGcHECKTIME CONSTANT)
    Q_PROPERTY(Panel *waitcanvas MEMBER waitcanvas CONSTANT)
    Q_PROPERTY(Panel *Wheel MEMBER Wheel CONSTANT)
    Q_PROPERTY(Sound *alertsound MEMBER alertsound CONSTANT)
    // The screen's bet button under this screen's name; the cycle drives it as BetBtn.
    Q_PROPERTY(Button *Betbtn MEMBER BetBtn CONSTANT)
    Q_PROPERTY(QQmlListProperty<ImageField> pictures READ pictures CONSTANT)
    DRAW_STRIP_8(DRAW_SLOT_PROPERTIES)
public:
    explicit initNumcard(Scene *scene);

    Panel *loadingCheckTime() const override { return LOADINGcHECKTIME; }
    // The wheel's stop lifts the wait overlay first, then runs the steps of every screen.
    bool runStopSteps(const WheelStop &stop) override;

    // Back to the lobby; the wheel panel is shown again for the next time.
    void gotoMenu() override;

    TextLabel *alertwinText, *boxwintext;
    Panel *WonAlertWindow, *LOADINGcHECKTIME, *waitcanvas, *Wheel;
    Sound *alertsound;
    QVector<ImageField *> s; // the number pictures "s1".."s10" (card code k is the number k - 1)

    QQmlListProperty<ImageField> pictures() const { return readOnlyList(this, s); }
    DRAW_STRIP_8(DRAW_SLOT_MEMBERS)

protected:
    TextLabel *wonText() const override { return alertwinText; }
    TextLabel *wonBoxText() const override { return boxwintext; }
    Panel *wonWindow() const override { return WonAlertWindow; }
    Sound *alertSound() const override { return alertsound; }
};
