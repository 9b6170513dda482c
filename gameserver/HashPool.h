#pragma once
// Password hashing off the request thread: a few worker threads and a bounded queue. Each
// job's continuation runs afterwards on the thread of its context object, in the order the
// jobs finish; when the context is gone by then, the continuation is dropped.
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>

class HashPool
{
public:
    // threads 0: one less than the machine's cores, at least one.
    explicit HashPool(int threads = 0, int queuedPerThread = 32);
    ~HashPool(); // drops the jobs not started, waits for the running ones

    // False, and nothing runs, when the queue is full.
    bool submit(std::function<void()> work, QObject *context, std::function<void()> then);
    int threads() const { return m_pool.maxThreadCount(); }

private:
    QThreadPool m_pool;
    std::atomic<int> m_waiting{0};
    int m_maxWaiting = 0;
};
