#pragma once

// An exclusive lock that several processes take by the name of one lock
// file: flock on it, which the kernel drops when a holder dies, so a crash
// never leaves the lock taken.

#include <functional>
#include <string>

namespace zelvan {

class TFileLock {
public:
    // Takes the lock on lockFile, creating the file when missing. While
    // another process holds it, calls onWait once and tries again every
    // 100 ms until it is free or giveUp says so.
    TFileLock(const std::string& lockFile, const std::function<void()>& onWait,
              const std::function<bool()>& giveUp);
    // Releases the lock; the file stays for the next taker.
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Whether the lock is held: false when the wait was given up or the lock
    // file could not be opened (Error tells why).
    bool Held() const { return held_; }
    // The errno value of the failure; 0 when held or given up.
    int Error() const { return error_; }

private:
    int fd_ = -1;
    bool held_ = false;
    int error_ = 0;
};

}  // namespace zelvan
