#include "Mirel/Support/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace mirel::support {

namespace {

QObject* mainThreadReceiver() {
    QCoreApplication* application = QCoreApplication::instance();
    return application;
}

// A small pool of reusable worker threads that grows whenever more work waits than there are
// idle or starting workers to take it, so work waiting for other background work never waits
// for a free thread. The threads it grows by are started by a thread of its own: starting a
// thread waits while another thread loads a shared library (a graphics driver takes tens of
// milliseconds), and the caller handing over work, often the window thread, must not wait.
class WorkerThreads {
public:
    static WorkerThreads& shared() {
        static auto* threads = new WorkerThreads();  // lives until the process ends
        return *threads;
    }

    void run(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        if (queue_.size() > idle_ + starting_) {
            ++starting_;
            ++toStart_;
            grow_.notify_one();
        } else {
            wake_.notify_one();
        }
    }

    void reserveIdle(std::size_t count) {
        std::size_t missing = 0;
        {
            std::lock_guard lock(mutex_);
            const std::size_t available = idle_ + starting_;
            missing = count > available ? count - available : 0;
            starting_ += missing;
        }
        startWorkers(missing);
    }

private:
    WorkerThreads() {
        std::thread([this] { startWhenAsked(); }).detach();
    }

    void startWorkers(std::size_t count) {
        for (std::size_t started = 0; started < count; ++started) {
            try {
                std::thread([this] { loop(); }).detach();
            } catch (...) {
                // The workers that could not start are not counted as coming.
                std::lock_guard lock(mutex_);
                starting_ -= count - started;
                throw;
            }
        }
    }

    void startWhenAsked() {
        std::unique_lock lock(mutex_);
        for (;;) {
            grow_.wait(lock, [this] { return toStart_ > 0; });
            const std::size_t count = std::exchange(toStart_, 0);
            lock.unlock();
            try {
                startWorkers(count);
            } catch (...) {
                // No thread could start now: the next piece of work that finds no worker asks
                // again.
            }
            lock.lock();
        }
    }

    void loop() {
        std::unique_lock lock(mutex_);
        --starting_;
        for (;;) {
            while (queue_.empty()) {
                ++idle_;
                wake_.wait(lock);
                --idle_;
            }
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable grow_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
    // Workers asked for and not yet waiting for work; each takes one piece of work first.
    std::size_t starting_ = 0;
    // Workers the growing thread is still to start.
    std::size_t toStart_ = 0;
};

}  // namespace

bool isMainThread() {
    QObject* receiver = mainThreadReceiver();
    return receiver != nullptr && QThread::currentThread() == receiver->thread();
}

void postToMainThread(const QObject* context, std::function<void()> work) {
    QObject* receiver = mainThreadReceiver();
    if (receiver == nullptr)
        return;  // no event loop any more: the process is ending
    if (context == nullptr) {
        QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
        return;
    }
    QPointer<const QObject> guard(context);
    QMetaObject::invokeMethod(
        receiver,
        [guard, work = std::move(work)]() {
            if (!guard.isNull())
                work();
        },
        Qt::QueuedConnection);
}

void postToMainThread(std::function<void()> work) {
    postToMainThread(nullptr, std::move(work));
}

void runOnMainThreadAndWait(const std::function<void()>& work) {
    if (mainThreadReceiver() == nullptr) {
        throw std::logic_error("No event loop runs on the main thread.");
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    postToMainThread([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

namespace detail {

void runOnWorker(std::function<void()> work) {
    WorkerThreads::shared().run(std::move(work));
}

class ContextGuard {
public:
    explicit ContextGuard(const QObject* context)
        : hasContext_(context != nullptr), context_(context) {}
    // Read on the main thread only, where the context lives and dies.
    bool isAlive() const { return !hasContext_ || !context_.isNull(); }

private:
    const bool hasContext_;
    QPointer<const QObject> context_;
};

std::shared_ptr<ContextGuard> guardContext(const QObject* context) {
    return std::make_shared<ContextGuard>(context);
}

void postToMainThread(const std::shared_ptr<ContextGuard>& guard, std::function<void()> work) {
    QObject* receiver = mainThreadReceiver();
    if (receiver == nullptr)
        return;  // no event loop any more: the process is ending
    QMetaObject::invokeMethod(
        receiver,
        [guard, work = std::move(work)]() {
            if (guard->isAlive())
                work();
        },
        Qt::QueuedConnection);
}

}  // namespace detail

void reserveIdleWorkers(std::size_t count) {
    WorkerThreads::shared().reserveIdle(count);
}

void startQtPoolThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    if (count <= 0) {
        return;
    }
    // Each task waits until all have started, so no thread can take a second one: the pool
    // starts one thread per task. Only the pool's threads wait, and only for each other.
    auto started = std::make_shared<std::latch>(count);
    for (int index = 0; index < count; ++index) {
        pool->start([started] { started->arrive_and_wait(); });
    }
}

}  // namespace mirel::support
