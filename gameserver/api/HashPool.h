#pragma once
// Password hashing off the request thread: a few worker threads and a bounded queue shared
// fairly between the sources of the work (the clients' addresses). A source has one job
// running at most; of the jobs whose source is free, the one with the lowest rank runs
// first, and among equal ranks the oldest. Rank 0 always goes first; any other rank is the
// source's: its waiting jobs all rank as the highest it has been given so far, so a source
// that goes on sending (each job ranked by the attempts before it) falls behind one that
// does not, even with the jobs it sent first. A job's continuation runs afterwards on the
// thread that submitted it (the pool's thread), dropped when its context is gone by then.
//
// When the queue is full, a job that ranks better than the worst one waiting takes its
// place, and the job put out is told so; otherwise the new job is refused. So a source that
// keeps many jobs waiting can neither delay nor crowd out one that does not.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

class HashPool
{
public:
    struct Job
    {
        QString source;
        int rank = 0;                  // lower runs sooner; 0 first of all
        std::function<void()> work;    // on a worker thread
        std::function<void()> then;    // afterwards, on the pool's thread
        std::function<void()> dropped; // instead of both, when a better job takes its place
    };

    // threads 0: one less than the machine's cores, at least one. At most threads x
    // waitingPerThread jobs wait, besides those running.
    explicit HashPool(int threads = 0, int waitingPerThread = 32);
    ~HashPool(); // drops the jobs not started (without telling them), waits for the running ones

    // Called on the pool's thread. False, and nothing runs, when the queue is full of jobs
    // that rank as well or better.
    bool submit(Job job, QObject *context);

    int threads() const { return m_threads; }
    int waiting() const { return int(m_waiting.size()); }
    int capacity() const { return m_capacity; }

private:
    using Key = std::pair<int, quint64>; // rank, then arrival
    struct Entry
    {
        Job job;
        QPointer<QObject> context;
    };
    struct Source
    {
        std::map<Key, Entry> jobs;
        bool running = false;
        int rank = 0; // the highest rank but 0 given to its jobs
    };

    void raise(const QString &name, Source &s, int rank);
    void markReady(const QString &name, Source &s);
    void unmarkReady(const Source &s);
    void startNext();
    void finished(const QString &name, const std::shared_ptr<Entry> &entry);

    int m_threads = 1;
    int m_capacity = 1;
    int m_running = 0;
    quint64 m_arrivals = 0;
    std::unordered_map<QString, Source> m_sources;
    std::map<Key, QString> m_waiting; // every waiting job, best first, and its source
    std::map<Key, QString> m_ready;   // the best waiting job of each source that runs nothing
    std::unique_ptr<QObject> m_home;  // lives on the pool's thread: completions come back to it
    QThreadPool m_pool;
};
