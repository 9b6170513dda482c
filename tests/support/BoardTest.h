#pragma once
// What the bet-board tests share: each test on a stored settings file of its own with its
// agent logged in, canned answers (FakeTransport) and a print output of the test's choice;
// stakes written "hk=10 ha=20" and placed in chips of 5; the frame clock moved in steps. A
// game's board test derives from OneBoardTest (its board alone in a scene of its own,
// buying for a game-id label) or from BoardTest (boards of its own making), and keeps only
// what is that game's own.
#include "FakeTransport.h"
#include "RecordingOutput.h"
#include "board/StakeBoard.h"
#include "core/Fields.h"
#include "core/FrameClock.h"
#include "core/Scene.h"
#include "core/StaticStrings.h"
#include "core/StoredSettings.h"

#include <QFile>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

template<class Output = RecordingOutput>
class BoardTest : public QObject
{
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeTransport> m_net;
    std::unique_ptr<Output> m_out;

    // For initTestCase: the test server's base URL and the sounds off; false when the data
    // folder could not be made.
    bool setUpCase()
    {
        StaticStrings::baseURL = QStringLiteral("https://server.test/cp/api/");
        Sound::setAudioEnabled(false);
        return m_dir.isValid();
    }
    // For init: a stored settings file of its own, the agent logged in with that balance
    // (none stored when null), the canned answers and the print output.
    void setUp(const QString &agent, const QString &balance = QStringLiteral("1000"))
    {
        QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
        StoredSettings::setDataDir(m_dir.path());
        StoredSettings::setString(QStringLiteral("uname"), agent);
        if (!balance.isNull())
            StoredSettings::setString(QStringLiteral("balance"), balance);
        m_net = std::make_unique<FakeTransport>();
        m_out = std::make_unique<Output>();
    }
    // For cleanup, after the test's scenes have gone.
    void tearDown()
    {
        m_out.reset();
        m_net.reset();
    }

    // "hk=10 ha=20": the stakes named, by position.
    static QMap<QString, int> parseStakes(const QString &stakes)
    {
        QMap<QString, int> m;
        for (const QString &kv : stakes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            m.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1).toInt());
        return m;
    }
    // The board's stakes the same way, "name=stake" for every position that holds one
    // (spares too), in canonical order.
    static QString stakesText(const StakeBoard &b)
    {
        QStringList out;
        for (int i = 0; i < b.table().positions.size(); ++i)
            if (int v = b.positionAt(i)->point())
                out << b.table().positions.at(i).name + QLatin1Char('=') + QString::number(v);
        return out.join(QLatin1Char(' '));
    }
    // Puts the stakes on the board, one add per chip of 5.
    static void place(StakeBoard &b, const QString &stakes)
    {
        const QMap<QString, int> m = parseStakes(stakes);
        b.setchipvalue(5);
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            for (int v = 0; v < it.value(); v += 5)
                b.add(it.key());
    }
    // The frame clock moved on by `seconds`, `step` at a time.
    static void frames(double seconds, double step = 0.1)
    {
        for (int i = qRound(seconds / step); i > 0; --i)
            FrameClock::instance()->advance(step);
    }
};

template<class Board, class Output = RecordingOutput>
class OneBoardTest : public BoardTest<Output>
{
protected:
    Scene *m_scene = nullptr;
    Board *m_board = nullptr;
    TextLabel *m_gameid = nullptr; // the draw id the board buys for

    // For init: as BoardTest's, then the board alone in a scene of that name, started.
    void setUp(const QString &agent, const QString &sceneName, const QString &balance = QStringLiteral("1000"),
               const QString &gameId = QStringLiteral("1700000000"))
    {
        BoardTest<Output>::setUp(agent, balance);
        m_scene = new Scene(sceneName);
        m_gameid = new TextLabel(m_scene, gameId);
        m_board = new Board(m_scene, m_gameid);
        m_scene->start();
    }
    void tearDown()
    {
        m_scene->end();
        delete m_scene;
        m_scene = nullptr;
        BoardTest<Output>::tearDown();
    }
};
