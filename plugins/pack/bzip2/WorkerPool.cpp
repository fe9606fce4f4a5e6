/*
 * Runs a fixed set of threads, each looping to take tasks from one shared queue under one lock.
 * Submit appends a task and wakes one waiting thread. The destructor sets the stop flag, clears
 * the queue and joins every thread, so queued tasks are dropped while tasks already taken finish.
 */
#include "WorkerPool.h"

WorkerPool::WorkerPool(int count)
{
    // A count below 1 still starts one thread.
    for (int i = 0; i < (count < 1 ? 1 : count); ++i)
        m_workers.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_ready.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

void WorkerPool::submit(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_queue.push_back(std::move(task));
    }
    m_ready.notify_one();
}

int WorkerPool::coreCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> g(m_lock);
            m_ready.wait(g, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}
