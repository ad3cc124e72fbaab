#include "base/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/funcU.h"

namespace zelvan {

TFileLock::TFileLock(const std::string& lockFile, const std::function<void()>& onWait,
                     const std::function<bool()>& giveUp) {
    // Read-only is enough for flock and works on a lock file another user created.
    fd_ = OpenFile(lockFile, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // Polled rather than blocking, so that a stop asked for meanwhile ends the wait.
    bool told = false;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            error_ = error;
            return;
        }
        if (giveUp()) return;
        if (!told && error == EWOULDBLOCK) {
            onWait();
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TFileLock::~TFileLock() {
    // Closing the only descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace zelvan
