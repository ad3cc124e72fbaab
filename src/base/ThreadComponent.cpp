#include "base/ThreadComponent.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zelvan {

TThreadComponent::TThreadComponent(std::string name, TThreadOptions options)
    : name_(std::move(name)), options_(options) {
    // Linux keeps the nice value per thread and new threads inherit their
    // creator's, so the level to step below is taken once, here.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) normalNice_ = nice;
}

TThreadComponent::~TThreadComponent() { WaitFor(); }

void TThreadComponent::Execute(TParam param) {
    JoinEnded();
    if (OnBegin) OnBegin(param);

    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) throw EThreadError("Thread attributes for " + name_ + " not made");
    if (options_.stackSize > 0) ::pthread_attr_setstacksize(&attr, options_.stackSize);
    auto* start = new TStart{this, param};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    pthread_t thread;
    const int rc = ::pthread_create(&thread, &attr, &TThreadComponent::ThreadMain, start);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
        }
        allEnded_.notify_all();
        throw EThreadError("Thread " + name_ + " not started: " + std::strerror(rc));
    }
}

int TThreadComponent::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void TThreadComponent::WaitFor() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        allEnded_.wait(lock, [this] { return running_ == 0; });
    }
    JoinEnded();
}

void* TThreadComponent::ThreadMain(void* arg) {
    auto* start = static_cast<TStart*>(arg);
    TThreadComponent* owner = start->owner;
    const TParam param = start->param;
    delete start;
    owner->Run(param);
    owner->Ended();
    return nullptr;
}

void TThreadComponent::Run(TParam param) {
    ::pthread_setname_np(::pthread_self(), name_.substr(0, 15).c_str());
    // Best effort: an unprivileged process may always lower its priority,
    // and a thread that keeps the normal one still works.
    if (options_.belowNormal) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), normalNice_ + 1);
    try {
        if (OnExecute) OnExecute(param);
    } catch (const std::exception& error) {
        try {
            if (OnException) OnException(error);
        } catch (...) {
        }
    } catch (...) {
        try {
            if (OnException) OnException(EZelvanError("Unknown exception in thread " + name_));
        } catch (...) {
        }
    }
}

void TThreadComponent::Ended() {
    bool last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_.push_back(::pthread_self());
        last = --running_ == 0;
    }
    allEnded_.notify_all();
    if (!last || !OnFinishAll) return;
    try {
        OnFinishAll();
    } catch (...) {
    }
}

void TThreadComponent::JoinEnded() {
    std::vector<pthread_t> joinable;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The finish-all handler runs on a thread already listed as ended; if
        // it starts or waits, that thread cannot join itself and stays listed.
        const pthread_t self = ::pthread_self();
        for (auto it = ended_.begin(); it != ended_.end();) {
            if (::pthread_equal(*it, self)) {
                ++it;
            } else {
                joinable.push_back(*it);
                it = ended_.erase(it);
            }
        }
    }
    for (pthread_t thread : joinable) ::pthread_join(thread, nullptr);
}

}  // namespace zelvan
