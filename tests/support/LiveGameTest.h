#pragma once
// What the live tests of the games' screens share: a data folder and a log of the test
// case's own, the sounds off, the scenes of every game (and a lobby that asks the server
// nothing, where a test says so), the frame clock moving with a gameserver's clock
// (m_clock, made by the test when it opens a screen), and the open scene's end after each
// test. A game's live test derives from it, starts its gameserver (GameServerFixture), and
// keeps only what is that game's own.
#include "GameServerFixture.h"
#include "LiveClock.h"

#include <QObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// For the top of initTestCase: the live tests need the gameserver of this build.
#define LIVE_GAMESERVER_OR_SKIP()                                                                                     \
    do {                                                                                                              \
        if (GameServerFixture::serverBinary().isEmpty())                                                              \
            QSKIP("the gameserver is not part of this build");                                                        \
    } while (false)

class LiveGameTest : public QObject
{
protected:
    enum class Lobby {
        Real,  // the lobby's own scene
        Quiet, // a scene without controllers: a screen left asks the server nothing more
    };

    QTemporaryDir m_dir;
    std::unique_ptr<LiveClock> m_clock;

    // For initTestCase: the data folder, the log in it, the sounds off and the scenes.
    // False when the data folder could not be made.
    bool setUpCase(Lobby lobby = Lobby::Real);
    // For cleanup: the open scene's routines end, the clock goes, and the history's "today"
    // is the calendar's again.
    void tearDown();
    // For cleanupTestCase.
    void tearDownCase();
};
