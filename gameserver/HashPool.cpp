/*
 * Admits jobs by an atomic count of unfinished ones and posts each continuation to its context's
 * event loop.
 */
#include "HashPool.h"

#include <QThread>
#include <algorithm>

HashPool::HashPool(int threads, int queuedPerThread)
{
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount() - 1);
    m_pool.setMaxThreadCount(threads);
    m_maxWaiting = threads * std::max(1, queuedPerThread);
}

HashPool::~HashPool()
{
    m_pool.clear();
    // Running jobs still touch m_waiting, so they must end before it is destroyed.
    m_pool.waitForDone();
}

bool HashPool::submit(std::function<void()> work, QObject *context, std::function<void()> then)
{
    // Running jobs count too: with 2 threads and 32 each, the 65th unfinished job is refused.
    if (m_waiting.fetch_add(1) >= m_maxWaiting) {
        m_waiting.fetch_sub(1);
        return false;
    }
    m_pool.start([this, work = std::move(work), context, then = std::move(then)]() mutable {
        work();
        m_waiting.fetch_sub(1);
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
    });
    return true;
}
