/*
 * Runs jobs on worker threads while keeping all the bookkeeping on one: submit queues a job,
 * startNext hands it to a worker, and the worker posts finished back through m_home, so the maps
 * need no lock. A waiting job stands under the same key in its source's jobs and in m_waiting, and
 * the first job of a source that runs nothing stands in m_ready as well, so a change to one map
 * must be carried into the others.
 */
#include "HashPool.h"

#include <QThread>
#include <algorithm>
#include <iterator>

HashPool::HashPool(int threads, int waitingPerThread) : m_home(std::make_unique<QObject>())
{
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount() - 1);
    m_threads = threads;
    m_capacity = threads * std::max(1, waitingPerThread);
    m_pool.setMaxThreadCount(threads);
}

HashPool::~HashPool()
{
    // The workers must end before m_home is destroyed, because a running job still posts its
    // completion there. Those completions are discarded with m_home, so their continuations never
    // run.
    m_pool.clear();
    m_pool.waitForDone();
}

void HashPool::markReady(const QString &name, Source &s) { m_ready.emplace(s.jobs.begin()->first, name); }

void HashPool::unmarkReady(const Source &s) { m_ready.erase(s.jobs.begin()->first); }

void HashPool::raise(const QString &name, Source &s, int rank)
{
    if (rank <= s.rank)
        return;
    s.rank = rank;
    if (s.jobs.empty())
        return;
    // Taken out under the old key, which the loop below replaces.
    if (!s.running)
        unmarkReady(s);
    std::map<Key, Entry> jobs;
    // The arrival number stays, so the jobs keep their order: raised to 4, (3, 7) and (3, 9)
    // become (4, 7) and (4, 9), while (0, 8) is left as it is.
    for (auto &entry : s.jobs) {
        const Key key(entry.second.job.rank == 0 ? 0 : rank, entry.first.second);
        m_waiting.erase(entry.first);
        m_waiting.emplace(key, name);
        jobs.emplace(key, std::move(entry.second));
    }
    s.jobs.swap(jobs);
    if (!s.running)
        markReady(name, s);
}

bool HashPool::submit(Job job, QObject *context)
{
    int rank = job.rank;
    if (rank > 0) {
        // A refused job raises its source's rank too.
        if (const auto it = m_sources.find(job.source); it != m_sources.end()) {
            raise(job.source, it->second, rank);
            // A job sent with rank 2 while its source stands at 5 queues as 5.
            rank = it->second.rank;
        }
    }
    const Key key(rank, ++m_arrivals);
    std::function<void()> dropped;
    if (int(m_waiting.size()) >= m_capacity) {
        // Full: the newcomer takes the place of the worst job waiting, if it ranks better.
        // An equal rank came earlier and keeps its place.
        const auto worst = std::prev(m_waiting.end());
        if (!(key < worst->first))
            return false;
        const QString name = worst->second;
        Source &s = m_sources[name];
        const auto it = s.jobs.find(worst->first);
        const bool best = it == s.jobs.begin();
        if (!s.running && best)
            unmarkReady(s);
        if (it->second.context)
            dropped = std::move(it->second.job.dropped);
        s.jobs.erase(it);
        m_waiting.erase(worst);
        if (!s.running && s.jobs.empty())
            m_sources.erase(name);
        else if (!s.running && best)
            markReady(name, s);
    }
    const QString name = job.source;
    // Looked up afresh, since making room may have erased this same source.
    Source &s = m_sources[name];
    s.rank = std::max(s.rank, rank);
    if (!s.running && !s.jobs.empty())
        unmarkReady(s);
    s.jobs.emplace(key, Entry{std::move(job), context});
    m_waiting.emplace(key, name);
    if (!s.running)
        markReady(name, s);
    startNext();
    // Told last, so a callback that submits again finds the maps complete.
    if (dropped)
        dropped();
    return true;
}

void HashPool::startNext()
{
    while (m_running < m_threads && !m_ready.empty()) {
        const auto first = m_ready.begin();
        const Key key = first->first;
        const QString name = first->second;
        m_ready.erase(first);
        m_waiting.erase(key);
        Source &s = m_sources[name];
        const auto it = s.jobs.find(key);
        auto entry = std::make_shared<Entry>(std::move(it->second));
        s.jobs.erase(it);
        s.running = true;
        ++m_running;
        QObject *home = m_home.get();
        m_pool.start([this, home, name, entry]() mutable {
            entry->job.work();
            // The entry goes back whole, so its continuation is also destroyed on the pool's thread.
            QMetaObject::invokeMethod(home, [this, name, entry = std::move(entry)] { finished(name, entry); },
                                      Qt::QueuedConnection);
        });
    }
}

void HashPool::finished(const QString &name, const std::shared_ptr<Entry> &entry)
{
    --m_running;
    Source &s = m_sources[name];
    s.running = false;
    // A source with nothing left is forgotten together with its rank, so its next job starts from
    // that job's own rank.
    if (s.jobs.empty())
        m_sources.erase(name);
    else
        markReady(name, s);
    // The continuation may submit more work; whatever it does, the next job starts after it.
    if (entry->context)
        entry->job.then();
    startNext();
}
