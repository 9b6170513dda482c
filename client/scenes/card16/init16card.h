#pragma once
// The 16-card game's screen: the draw cycle against "16card" as its definition sets it
// (games/Card16Game): a countdown read to the draw itself in fractions of a second, the
// rank and suit wheel with the aces, the continuous balance refresh, and its own won
// window and card pictures.
#include "draw/DrawCycle.h"

#include <QtQml/qqmlregistration.h>

class init16card : public DrawCycle
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Card16Screen)
    QML_UNCREATABLE("made with the 16-card scene")
    Q_PROPERTY(QString g_id16 READ g_id16) // the layout shows the game-id label instead
    Q_PROPERTY(TextLabel *alertwontext MEMBER alertwontext CONSTANT)
    Q_PROPERTY(TextLabel *boxwontext MEMBER boxwontext CONSTANT)
    Q_PROPERTY(Panel *alertwaitwindow MEMBER alertwaitwindow CONSTANT)
    Q_PROPERTY(QQmlListProperty<ImageField> pictures READ pictures CONSTANT)
    DRAW_STRIP_8(DRAW_SLOT_PROPERTIES)
public:
    explicit init16card(Scene *scene);

    // The 16-card deck: card name and picture ("" outside 1..16) of a card code.
    static QString cardName(int code);
    static QString picture(int code);

    // The screen has no LOADINGcHECKTIME overlay.
    Panel *loadingCheckTime() const override { return nullptr; }

    // The draw id of the last details answer (this screen's name for g_id).
    QString g_id16() const { return g_id; }

    TextLabel *alertwontext, *boxwontext;
    Panel *alertwaitwindow;
    QVector<ImageField *> s; // the card pictures "s1".."s16"

    QQmlListProperty<ImageField> pictures() const { return readOnlyList(this, s); }
    DRAW_STRIP_8(DRAW_SLOT_MEMBERS)

protected:
    TextLabel *wonText() const override { return alertwontext; }
    TextLabel *wonBoxText() const override { return boxwontext; }
    Panel *wonWindow() const override { return alertwaitwindow; }
};
