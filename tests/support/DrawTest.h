#pragma once
// What the draw-cycle tests of the games' screens share: every game's scene and a lobby
// that asks nothing, the agent logged in as the lobby leaves a screen ("Show" 0), canned
// answers (FakeTransport) for each test, and the frame clock run by hand. A game's draw test
// derives from it, opens its scene and keeps only what is that game's own.
#include "FakeTransport.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class DrawTest : public QObject
{
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;

    // For initTestCase: the data folder, the test server's base URL, the sounds off, every
    // game's scene and a lobby scene without controllers. False when the data folder could
    // not be made.
    bool setUpCase();
    // For init: the canned answers, and the agent logged in with that balance (none
    // stored when null).
    void setUp(const QString &agent, const QString &balance = QStringLiteral("500"));
    // For cleanup: back to the lobby, the screen left deleted, the canned answers gone.
    void tearDown();

    // The frame clock moved on by `seconds`, a frame of `dt` at a time.
    static void run(double seconds, double dt = 1.0 / 60);
};
