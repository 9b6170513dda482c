#pragma once
// The 12-card game's screen: the draw cycle against "12card" as its definition sets it
// (games/Card12Game), with the 12-card won window, loading overlay and card pictures.
#include "draw/DrawCycle.h"

#include <QtQml/qqmlregistration.h>

class init12card : public DrawCycle
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Card12Screen)
    QML_UNCREATABLE("made with the 12-card scene")
    Q_PROPERTY(TextLabel *alertwinText MEMBER alertwinText CONSTANT)
    Q_PROPERTY(TextLabel *boxwintext MEMBER boxwintext CONSTANT)
    Q_PROPERTY(Panel *WonAlertWindow MEMBER WonAlertWindow CONSTANT)
    Q_PROPERTY(Panel *LOADINGcHECKTIME MEMBER LOADINGcHECKTIME CONSTANT)
    Q_PROPERTY(QQmlListProperty<ImageField> pictures READ pictures CONSTANT)
    DRAW_STRIP_8(DRAW_SLOT_PROPERTIES)
public:
    explicit init12card(Scene *scene);

    // The 12-card deck: card name and picture ("" outside 1..12) of a card code.
    static QString cardName(int code);
    static QString picture(int code);

    Panel *loadingCheckTime() const override { return LOADINGcHECKTIME; }

    TextLabel *alertwinText, *boxwintext;
    Panel *WonAlertWindow, *LOADINGcHECKTIME;
    QVector<ImageField *> s; // the card pictures "s1".."s12"

    QQmlListProperty<ImageField> pictures() const { return readOnlyList(this, s); }
    DRAW_STRIP_8(DRAW_SLOT_MEMBERS)

protected:
    TextLabel *wonText() const override { return alertwinText; }
    TextLabel *wonBoxText() const override { return boxwintext; }
    Panel *wonWindow() const override { return WonAlertWindow; }
};
