#pragma once
// What the window tests of the games' screens share: the stored agent of a counter (agent7,
// 1500 points) in a data folder of the test's own, the canned server of a quiet countdown,
// frames as the display shows them, and the screen read as the agent sees it. A game's
// test derives from it and keeps only what is that game's own.
#include "FakeTransport.h"
#include "GuiHarness.h"

#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>

class QQuickItem;

class GameGuiTest : public QObject
{
protected:
    QTemporaryDir m_dir;

    // For initTestCase: the data folder, the test server's base URL, the agent logged in
    // ("uname" agent7, "balance" 1500, "Show" 1) and the sounds off. False when the data
    // folder could not be made.
    bool setUpCase();

    // Frames as the display would show them, for `seconds`: the clock advances a frame, the
    // canned answers the frame asked for arrive, the window renders.
    static void frames(FakeTransport &net, double seconds);
    // A details answer: the draw `gameid` with `timeleft` to run.
    static QByteArray details(double timeleft, qint64 gameid = 1767225600);
    // The canned answers of a quiet countdown: every details request answered with
    // `details`, a balance of 1500 and winnings of `won`. The results stay for the test to
    // answer.
    static void quietServer(FakeTransport &net, const QByteArray &details, int won = 0);
    // Empty ticket and result lists for the history window.
    static void emptyHistory(FakeTransport &net);

    // An item's rectangle in the window.
    static QRectF sceneRect(const QQuickItem *item);
    // Shown on screen: the item there, visible, with a size.
    static bool onScreen(GuiHarness &gui, const QString &name);
    // The text an item shows ("<missing NAME>" where there is no such item).
    static QString text(GuiHarness &gui, const QString &name);
    // The name a screen reader is told.
    static QString accessibleName(GuiHarness &gui, const QString &name);
    // A button the agent can use (its enabledState).
    static bool usable(GuiHarness &gui, const QString &name);
};
