#include "Lane.h"
#include "api/Api.h"
#include "api/HashPool.h"
#include "store/Store.h"
#include "testing/TestClock.h"
#include "testing/TestResults.h"

#include <QThread>
#include <QTimer>
#include <limits>

// Members go in reverse order: the schedule, then the password pool (which waits for the
// hashes it is running while the Api they were asked for still stands), the Api, the test
// clock, and last the store, which closes its session as it goes.
struct Lane::State
{
    ServerConfig config;
    Store store;
    std::unique_ptr<TestClock> testClock;
    std::unique_ptr<Api> api;
    std::unique_ptr<HashPool> hashes;
    QTimer schedule;
};

Lane::Lane(int index) : m_index(index), m_thread(std::make_unique<QThread>()), m_home(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("lane %1").arg(index));
    m_home->moveToThread(m_thread.get());
    m_thread->start();
}

Lane::~Lane()
{
    stop();
    // The thread has ended: what was still posted to home goes with it, unrun.
    m_home.reset();
}

bool Lane::start(const Setup &setup, QString *error)
{
    bool ok = false;
    QMetaObject::invokeMethod(m_home.get(), [this, &setup, error, &ok] {
        auto s = std::make_unique<State>();
        s->config = setup.config;
        if (!s->store.open(setup.database, error))
            return;
        // On PostgreSQL the database server itself also ends a statement that runs past the
        // deadline, so no statement holds a purchase's commit beyond it.
        if (!s->store.setStatementTimeout(s->config.commitDeadlineMs)) {
            *error = s->store.lastError();
            return;
        }
        // A test database's clock: every session on it reads the same time from it.
        if (setup.testClock) {
            s->testClock = std::make_unique<TestClock>(s->store);
            if (!s->testClock->prepare(error) || !s->testClock->recordSchedule(s->config, error))
                return;
            s->config.nowMs = [clock = s->testClock.get()] { return clock->nowMs(); };
            s->config.chosenResult = TestResults::lookup;
        }
        s->api = std::make_unique<Api>(s->store, s->config);
        s->api->decideAllDue();
        // Password hashes are computed on the pool's threads, never on the lane's.
        s->hashes = std::make_unique<HashPool>(setup.hashThreads);
        s->api->setOffload([hashes = s->hashes.get()](HashPool::Job job, QObject *context) {
            return hashes->submit(std::move(job), context);
        });
        // One sync to disk for all the purchases (and other writes) of one pass of the lane's
        // event loop; each answer still waits for its own commit.
        s->store.setGroupCommit(true);

        // Each draw is decided on the second it is due, even when no terminal asks. A test
        // clock can be moved by another process at any time, so it is looked at again at
        // least five times a second.
        s->schedule.setSingleShot(true);
        s->schedule.setTimerType(Qt::PreciseTimer);
        const qint64 longestWait = s->testClock ? 200 : 60 * 60 * 1000;
        State *state = s.get();
        auto arm = [state, longestWait] {
            qint64 next = std::numeric_limits<qint64>::max();
            const qint64 now = state->config.nowMs();
            for (const GameRules &g : GameRules::all())
                next = std::min(next, state->api->draws().msUntilNextDraw(g, now));
            state->schedule.start(int(std::min<qint64>(next + 20, longestWait)));
        };
        QObject::connect(&s->schedule, &QTimer::timeout, &s->schedule, [state, arm] {
            state->api->decideAllDue();
            arm();
        });
        arm();
        m_state = s.release();
        ok = true;
    }, Qt::BlockingQueuedConnection);
    return ok;
}

void Lane::stop()
{
    if (!m_thread->isRunning())
        return;
    QMetaObject::invokeMethod(m_home.get(), [this] {
        if (!m_state)
            return;
        m_state->schedule.stop();
        delete m_state;
        m_state = nullptr;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void Lane::post(std::function<void(Api &, Store &)> fn)
{
    QMetaObject::invokeMethod(m_home.get(), [this, fn = std::move(fn)] {
        if (m_state)
            fn(*m_state->api, m_state->store);
    }, Qt::QueuedConnection);
}
