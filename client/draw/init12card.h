/*
 * Exposes the 12-card screen to QML as constant properties and gives the draw code access to the
 * same objects. The labels and panels declared here are created by the constructor, while the
 * indexed r, t and x entries are inherited. The base reaches the won window and its texts through
 * the protected overrides, and the wheel's stop steps reach the check-time panel through
 * loadingCheckTime().
 */
#pragma once
// The 12-card game's screen: the draw cycle against "12card" as its definition sets it
// (games/Card12Game), with the 12-card won window, loading overlay and card pictures.
#include "draw/DrawCycle.h"

class init12card : public DrawCycle
{
    Q_OBJECT
    Q_PROPERTY(TextLabel *alertwinText MEMBER alertwinText CONSTANT)
    Q_PROPERTY(TextLabel *boxwintext MEMBER boxwintext CONSTANT)
    Q_PROPERTY(Panel *WonAlertWindow MEMBER WonAlertWindow CONSTANT)
    Q_PROPERTY(Panel *LOADINGcHECKTIME MEMBER LOADINGcHECKTIME CONSTANT)
    Q_PROPERTY(QList<QObject *> pictures READ pictures CONSTANT)
    Q_PROPERTY(ImageField *r1 READ r1 CONSTANT)
    Q_PROPERTY(TextLabel *t1 READ t1 CONSTANT)
    Q_PROPERTY(TextLabel *x1 READ x1 CONSTANT)
    Q_PROPERTY(ImageField *r2 READ r2 CONSTANT)
    Q_PROPERTY(TextLabel *t2 READ t2 CONSTANT)
    Q_PROPERTY(TextLabel *x2 READ x2 CONSTANT)
    Q_PROPERTY(ImageField *r3 READ r3 CONSTANT)
    Q_PROPERTY(TextLabel *t3 READ t3 CONSTANT)
    Q_PROPERTY(TextLabel *x3 READ x3 CONSTANT)
    Q_PROPERTY(ImageField *r4 READ r4 CONSTANT)
    Q_PROPERTY(TextLabel *t4 READ t4 CONSTANT)
    Q_PROPERTY(TextLabel *x4 READ x4 CONSTANT)
    Q_PROPERTY(ImageField *r5 READ r5 CONSTANT)
    Q_PROPERTY(TextLabel *t5 READ t5 CONSTANT)
    Q_PROPERTY(TextLabel *x5 READ x5 CONSTANT)
    Q_PROPERTY(ImageField *r6 READ r6 CONSTANT)
    Q_PROPERTY(TextLabel *t6 READ t6 CONSTANT)
    Q_PROPERTY(TextLabel *x6 READ x6 CONSTANT)
    Q_PROPERTY(ImageField *r7 READ r7 CONSTANT)
    Q_PROPERTY(TextLabel *t7 READ t7 CONSTANT)
    Q_PROPERTY(TextLabel *x7 READ x7 CONSTANT)
    Q_PROPERTY(ImageField *r8 READ r8 CONSTANT)
    Q_PROPERTY(TextLabel *t8 READ t8 CONSTANT)
    Q_PROPERTY(TextLabel *x8 READ x8 CONSTANT)
public:
    // The DrawCycle part is built first, and until it is done the pointers below are unset and
    // virtual calls do not reach this class's overrides. Code in the base constructor therefore
    // cannot use wonText() or its neighbours.
    explicit init12card(Scene *scene);

    // The 12-card deck: card name and picture ("" outside 1..12) of a card code.
    static QString cardName(int code);
    // Names go further than pictures: code 13 is named "AS" but has a null picture string.
    static QString picture(int code);

    Panel *loadingCheckTime() const override { return LOADINGcHECKTIME; }

    TextLabel *alertwinText, *boxwintext;
    Panel *WonAlertWindow, *LOADINGcHECKTIME;
    QVector<ImageField *> s; // the card pictures "s1".."s12"

    // Builds a new list of base-class pointers at every read, in the order of s, so entry 0 is
    // "s1". The property is CONSTANT, which holds as long as s is filled in the constructor and
    // left unchanged after it.
    QList<QObject *> pictures() const { return {s.begin(), s.end()}; }
    // Property names count from 1 and the indexes from 0, so r1 is r[0] and x8 is x[7]. There is
    // no bounds check here: r, t and x must each hold eight entries before QML reads these
    // properties.
    ImageField *r1() const { return r[0]; }
    TextLabel *t1() const { return t[0]; }
    TextLabel *x1() const { return x[0]; }
    ImageField *r2() const { return r[1]; }
    TextLabel *t2() const { return t[1]; }
    TextLabel *x2() const { return x[1]; }
    ImageField *r3() const { return r[2]; }
    TextLabel *t3() const { return t[2]; }
    TextLabel *x3() const { return x[2]; }
    ImageField *r4() const { return r[3]; }
    TextLabel *t4() const { return t[3]; }
    TextLabel *x4() const { return x[3]; }
    ImageField *r5() const { return r[4]; }
    TextLabel *t5() const { return t[4]; }
    TextLabel *x5() const { return x[4]; }
    ImageField *r6() const { return r[5]; }
    TextLabel *t6() const { return t[5]; }
    TextLabel *x6() const { return x[5]; }
    ImageField *r7() const { return r[6]; }
    TextLabel *t7() const { return t[6]; }
    TextLabel *x7() const { return x[6]; }
    ImageField *r8() const { return r[7]; }
    TextLabel *t8() const { return t[7]; }
    TextLabel *x8() const { return x[7]; }

protected:
    TextLabel *wonText() const override { return alertwinText; }
    TextLabel *wonBoxText() const override { return boxwintext; }
    Panel *wonWindow() const override { return WonAlertWindow; }
};
