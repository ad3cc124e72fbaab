#include "base/funcU.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/NumberText.h"
#include "base/Random.h"
#include "base/Utf16.h"
#include "base/Version.h"

namespace zelvan {

namespace {

// Serialises the log file between this process's threads (the mutex) and
// between every copy of the program writing the same log (flock on a lock
// file beside it). The kernel drops the flock when a holder dies.
struct TLogMutex {
    std::mutex threads;
    int fd = -1;
    std::string lockPath;  // the lock file fd belongs to
    pid_t owner = 0;       // the process that opened fd
};

TLogMutex LogMutex;

std::string TwoDigits(int value) {
    std::string text = Format("%d", {std::int64_t{value}});
    return text.size() < 2 ? "0" + text : text;
}

// Local date and time as "dd.MM.yyyy hh:mm:ss".
std::string NowText() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    return TwoDigits(t.tm_mday) + "." + TwoDigits(t.tm_mon + 1) + "." +
           Format("%d", {std::int64_t{t.tm_year} + 1900}) + " " + TwoDigits(t.tm_hour) + ":" +
           TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Every copy of the program started from the same executable writes the same
// log, so the lock is named after the log path.
std::string LockFileFor(const std::string& logPath) {
    auto hash = static_cast<std::int64_t>(HashFNV1a64(LowerCaseText(logPath)));
    return DirectoryOf(logPath) + "/" + Format("%d", {hash}) + ".lock";
}

// Opens (creating) the lock file for logPath unless it is already open in
// this process. Called with LogMutex.threads held.
bool OpenLockFile(const std::string& logPath) {
    std::string lockPath = LockFileFor(logPath);
    pid_t self = ::getpid();
    if (LogMutex.fd >= 0 && LogMutex.lockPath == lockPath && LogMutex.owner == self) return true;
    // A descriptor inherited through fork shares its lock with the parent, so
    // the child needs its own. Closing (never unlocking) leaves the parent's lock alone.
    if (LogMutex.fd >= 0) ::close(LogMutex.fd);
    LogMutex.fd = -1;
    // Read-only is enough for flock and works on a lock file another user created.
    int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    LogMutex.fd = fd;
    LogMutex.lockPath = lockPath;
    LogMutex.owner = self;
    return true;
}

void AppendToFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    WriteFully(fd, bytes.data(), bytes.size());
    ::close(fd);
}

// False when the lock file cannot be created, and the line is then lost.
bool AppendLogLine(const std::string& path, const std::string& line) {
    std::lock_guard<std::mutex> guard(LogMutex.threads);
    if (!OpenLockFile(path)) return false;
    int rc;
    do rc = ::flock(LogMutex.fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return true;
    try {
        if (FileSizeByName(path) > MaximumLogSize.load()) RotateBackups(path, 1);
        AppendToFile(path, line);
    } catch (...) {
    }
    ::flock(LogMutex.fd, LOCK_UN);
    return true;
}

// The rename of a rotation must never replace an existing file.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // The file system has no such rename; a hard link also fails on an existing target.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // No hard links either: check first and accept the small race.
    if (FileExists(to, TExistence::Entry)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string BackupName(const std::string& fileName, int number) {
    return fileName + Format("%d", {std::int64_t{number}}) + ".bak";
}

// One rotation shares ten retries of 30 ms among all its steps, which bounds
// how long a locked backup can hold it up.
class TRetryBudget {
public:
    template <class Op>
    bool Run(Op op) {
        while (!op()) {
            if (left_ <= 0) return false;
            --left_;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return true;
    }

private:
    int left_ = 10;
};

// Drops the oldest backup and shifts the others up by one, so that backup 1
// is free unless a step failed.
void ShiftBackups(const std::string& fileName, int count, TRetryBudget& budget) {
    const std::string oldest = BackupName(fileName, count);
    if (FileExists(oldest, TExistence::Entry)) budget.Run([&] { return ::unlink(oldest.c_str()) == 0; });
    for (int k = count; k >= 2; --k) {
        const std::string from = BackupName(fileName, k - 1);
        if (!FileExists(from, TExistence::Entry)) continue;
        const std::string to = BackupName(fileName, k);
        budget.Run([&] { return RenameNoReplace(from, to); });
    }
}

// A name for a temporary file beside fileName that no other writer picks:
// the process and a count within it tell this write from every other on the
// machine, the letters from writers on other machines sharing the folder.
std::string TemporaryNameBeside(const std::string& fileName) {
    static std::atomic<std::int64_t> serial{0};
    return fileName + "." + Format("%d", {std::int64_t{::getpid()}}) + "-" + Format("%d", {serial++}) + "-" +
           RandomLetters(6) + ".tmp";
}

// Creates a new file beside fileName, fills it and flushes it to disk.
// Returns its name, or empty (errno telling why, nothing left behind) when
// any step failed.
std::string WriteTemporaryBeside(const std::string& fileName, const TFillFile& fill) {
    std::string temporary;
    int fd = -1;
    // Exclusive and without following links: a name planted by someone else,
    // a link above all, is never opened, only passed over.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameBeside(fileName);
        fd = OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return {};
    }
    if (fd < 0) return {};
    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    if (::stat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    bool ok = false;
    try {
        ok = fill(fd);
    } catch (...) {
        errno = EIO;
    }
    int error = ok ? 0 : errno;
    // The data must be on disk before the rename makes it the file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
        return {};
    }
    return temporary;
}

// How the old file became backup 1, so that a failed rename can undo it.
enum class TKept { Nothing, Linked, Moved };

// Shifts the backups and makes the old file backup 1: as a second name, so
// that the file keeps its own until the new one takes it, or, where no
// second name can be made (a folder, a file system without hard links),
// moved there. Nothing when a step failed, errno telling why.
TKept KeepAsFirstBackup(const std::string& fileName, int count) {
    TRetryBudget budget;
    ShiftBackups(fileName, count, budget);
    const std::string first = BackupName(fileName, 1);
    TKept kept = TKept::Nothing;
    budget.Run([&] {
        if (::linkat(AT_FDCWD, fileName.c_str(), AT_FDCWD, first.c_str(), 0) == 0) {
            kept = TKept::Linked;
            return true;
        }
        if (errno == EEXIST) return false;
        if (!RenameNoReplace(fileName, first)) return false;
        kept = TKept::Moved;
        return true;
    });
    return kept;
}

void UndoKeep(const std::string& fileName, TKept kept) {
    const std::string first = BackupName(fileName, 1);
    if (kept == TKept::Linked) ::unlink(first.c_str());
    if (kept == TKept::Moved) RenameNoReplace(first, fileName);
}

// Makes a rename in the folder of fileName durable.
void SyncFolderOf(const std::string& fileName) {
    const int dir = OpenFile(DirectoryOf(fileName), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

std::string LogFileName() {
    if (!LogFilePath.empty()) return LogFilePath;
    const std::string besideExecutable = ChangeFileExt(ExecutablePath(), ".log");
    if (FolderWritable(besideExecutable)) return besideExecutable;
    const std::string folder = UserFolder(TUserFolder::State);
    if (folder.empty()) return besideExecutable;
    const std::size_t slash = besideExecutable.rfind('/');
    return folder + "/" + besideExecutable.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string UserFolder(TUserFolder kind) {
    const bool state = kind == TUserFolder::State;
    const char* set = std::getenv(state ? "XDG_STATE_HOME" : "XDG_CONFIG_HOME");
    std::string base;
    // Relative paths in these variables are invalid and must be ignored.
    if (set && set[0] == '/') {
        base = set;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + (state ? "/.local/state" : "/.config");
    }
    const std::string folder = base + "/ZelvanTreeBuild";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool FolderWritable(const std::string& path) { return ::access(DirectoryOf(path).c_str(), W_OK) == 0; }

void WriteLog(const std::string& text, int level) {
    try {
        std::string stamp = NowText();
        if (level >= LewelLog2File.load()) {
            // A log that cannot be written loses the line, never the message:
            // the window and the console still get it.
            AppendLogLine(LogFileName(), stamp + ": " + text + " [" + VersionText + "]\r\n");
        }
        if (LogCallback) LogCallback(stamp + ": " + text, level);
    } catch (...) {
    }
}

std::uint64_t HashFNV1a64(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char16_t unit : Utf8ToUtf16(text)) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool RotateBackups(const std::string& fileName, int count) {
    try {
        if (!FileExists(fileName, TExistence::Entry)) return true;
        TRetryBudget budget;
        if (count <= 0) return budget.Run([&] { return ::unlink(fileName.c_str()) == 0; });
        ShiftBackups(fileName, count, budget);
        const std::string first = BackupName(fileName, 1);
        return budget.Run([&] { return RenameNoReplace(fileName, first); });
    } catch (...) {
        errno = EIO;
        return false;
    }
}

bool WriteFileSafely(const std::string& fileName, const TFillFile& fill, int backups) {
    try {
        const std::string temporary = WriteTemporaryBeside(fileName, fill);
        if (temporary.empty()) return false;
        TKept kept = TKept::Nothing;
        if (backups > 0 && FileExists(fileName, TExistence::Entry)) {
            kept = KeepAsFirstBackup(fileName, backups);
            if (kept == TKept::Nothing) {
                // Replacing the old file now would lose it.
                const int error = errno;
                ::unlink(temporary.c_str());
                errno = error;
                return false;
            }
        }
        if (::rename(temporary.c_str(), fileName.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            UndoKeep(fileName, kept);
            errno = error;
            return false;
        }
        SyncFolderOf(fileName);
        return true;
    } catch (...) {
        errno = EIO;
        return false;
    }
}

bool WriteTextFileUTF8(const std::string& fileName, const std::string& text, int backups,
                       const TWriteBytes& writeBytes) {
    return WriteFileSafely(
        fileName, [&](int fd) { return writeBytes(fd, text.data(), text.size()) == text.size(); }, backups);
}

std::int64_t FileSizeByName(const std::string& fileName) {
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

bool FileExists(const std::string& path, TExistence what) {
    struct stat st;
    if (what == TExistence::Entry) return ::lstat(path.c_str(), &st) == 0;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int OpenFile(const std::string& path, int flags, unsigned mode) {
    int fd;
    do fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::size_t WriteFully(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that makes no progress would otherwise be retried forever.
            if (n == 0) errno = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

TReadResult ReadFully(int fd, char* into, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = offset < 0 ? ::read(fd, into + done, size - done)
                                     : ::pread(fd, into + done, size - done,
                                               static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {done, true};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return {done, false};
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

std::string GetFileVersionText(const std::string& fileName) {
    struct stat file, self;
    if (::stat(fileName.c_str(), &file) != 0 || ::stat("/proc/self/exe", &self) != 0) return {};
    if (file.st_dev != self.st_dev || file.st_ino != self.st_ino) return {};
    return VersionWordsText((kVersionMajor << 16) | (kVersionMinor & 0xFFFFu),
                            (kVersionPatch << 16) | (kVersionTweak & 0xFFFFu));
}

std::string VersionWordsText(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    return Format("%d.%d.%d.%d",
                  {std::int64_t{mostSignificant >> 16}, std::int64_t{mostSignificant & 0xFFFFu},
                   std::int64_t{leastSignificant >> 16}, std::int64_t{leastSignificant & 0xFFFFu}});
}

std::string RandomLetters(int count) {
    std::string letters;
    for (int i = 0; i < count; ++i) letters += static_cast<char>('A' + RandomInt(26));
    return letters;
}

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return path + extension;
    return path.substr(0, dot) + extension;
}

}  // namespace zelvan
