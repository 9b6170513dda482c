#pragma once
// The 52-card game's screen: the draw cycle against "52card" as its definition sets it
// (games/Card52Game). A result is one card of a full deck: the strip keeps sixteen slots,
// each a suit picture (r1..r16) with its rank text (v1..v16), and the wheel is told the
// rank and the suit separately.
#include "draw/DrawCycle.h"

#include <QtQml/qqmlregistration.h>

class init52Card : public DrawCycle
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Card52Screen)
    QML_UNCREATABLE("made with the 52-card scene")
    Q_PROPERTY(TextLabel *alertwinText MEMBER alertwinText CONSTANT)
    Q_PROPERTY(TextLabel *boxwintext MEMBER boxwintext CONSTANT)
    Q_PROPERTY(Panel *WonAlertWindow MEMBER WonAlertWindow CONSTANT)
    Q_PROPERTY(Panel *LOADINGcHECKTIME MEMBER LOADINGcHECKTIME CONSTANT)
    Q_PROPERTY(Sound *alertsound MEMBER alertsound CONSTANT)
    Q_PROPERTY(ImageField *s1 READ s1 CONSTANT)
    Q_PROPERTY(ImageField *s2 READ s2 CONSTANT)
    Q_PROPERTY(ImageField *s3 READ s3 CONSTANT)
    Q_PROPERTY(ImageField *s4 READ s4 CONSTANT)
    DRAW_STRIP_16(DRAW_SLOT_PROPERTIES)
    DRAW_STRIP_16(DRAW_SLOT_RANK_PROPERTIES)
public:
    explicit init52Card(Scene *scene);

    // Rank text ("A", "2".."10", "J", "Q", "K"; outside the deck the signed rank) and card
    // name ("10S") of a card code.
    Q_INVOKABLE QString GetNumber(int result) const;
    Q_INVOKABLE QString GetNewCards(int result) const { return getCard(result); }

    Panel *loadingCheckTime() const override { return LOADINGcHECKTIME; }

    TextLabel *alertwinText, *boxwintext;
    Panel *WonAlertWindow, *LOADINGcHECKTIME;
    Sound *alertsound; // stopped when a draw begins
    // The suit pictures, by the names the deck gives them: spade, heart, club, diamond.
    ImageField *s1() const { return m_suits[0]; }
    ImageField *s2() const { return m_suits[1]; }
    ImageField *s3() const { return m_suits[2]; }
    ImageField *s4() const { return m_suits[3]; }

    DRAW_STRIP_16(DRAW_SLOT_MEMBERS)
    DRAW_STRIP_16(DRAW_SLOT_RANK_MEMBERS)

protected:
    TextLabel *wonText() const override { return alertwinText; }
    TextLabel *wonBoxText() const override { return boxwintext; }
    Panel *wonWindow() const override { return WonAlertWindow; }
    Sound *alertSound() const override { return alertsound; }

private:
    ImageField *m_suits[4];
};
