#pragma once

// The log and the small file utilities every part of the program uses.
// None of these routines throws.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zelvan {

// Lowest level written to the log file.
inline std::atomic<std::int32_t> LewelLog2File{3};
// Size in bytes above which the log file moves to its backup before the next write.
inline std::atomic<std::int32_t> MaximumLogSize{1000000};
// Appended to every file line; set once at start, before any other thread runs.
inline std::string VersionText = "funcU 0.5";
// Where messages go for display; installed once by the window before any
// build thread runs. Receives the stamped text without the version suffix.
inline std::function<void(const std::string& text, int level)> LogCallback;
// The log file: the executable's path with extension ".log". Set once at start
// (tests point it elsewhere); empty means the default.
inline std::string LogFilePath;

// The path the log is written to: LogFilePath, or beside the executable when
// that folder can be written, or else the per-user state folder.
std::string LogFileName();

// The per-user folders of this program, for files that cannot go beside a
// read-only executable: $XDG_STATE_HOME/ZelvanTreeBuild (default
// ~/.local/state/...) and $XDG_CONFIG_HOME/ZelvanTreeBuild (default
// ~/.config/...). Created when missing; empty when there is no home to put
// them in.
enum class TUserFolder { State, Config };
std::string UserFolder(TUserFolder kind);

// Whether files can be created in the folder of path.
bool FolderWritable(const std::string& path);

// Writes "<date> <time>: <text> [<VersionText>]" CR LF to the log file when
// level >= LewelLog2File, serialised across threads and processes, and hands
// "<date> <time>: <text>" to LogCallback for every level.
void WriteLog(const std::string& text, int level);

// FNV-1a, 64 bits, over the UTF-16 code units of a UTF-8 text.
std::uint64_t HashFNV1a64(const std::string& text);

// Shifts FileName1.bak .. FileName<Count-1>.bak up by one, drops the oldest,
// and moves FileName to FileName1.bak; with a count of 0 or less no backup is
// kept and FileName is removed. Failed deletes and renames are retried every
// 30 ms, ten retries in all per call, and no rename ever replaces a file, so
// nothing but the oldest backup is ever lost. True when FileName no longer
// stands under its name (or never did); false, errno telling why, when it
// still does.
bool RotateBackups(const std::string& fileName, int count);

// Writes size bytes to fd and returns how many were written: fewer only on a
// failure, errno telling which. WriteFully is the one the program uses.
using TWriteBytes = std::function<std::size_t(int fd, const char* data, std::size_t size)>;

// Writes all size bytes to fd, going on after partial and interrupted writes.
// Returns how many were written: fewer than size only on a failure, errno
// telling which.
std::size_t WriteFully(int fd, const char* data, std::size_t size);

// Fills a new file through its descriptor; false, errno telling why, when it
// could not.
using TFillFile = std::function<bool(int fd)>;

// The one way the program writes a file. The content goes to a new file in
// the same folder, created exclusively and never through a link, under a
// name no other writer picks, and is flushed to disk. Only then, with
// backups above 0, do the numbered backups shift as RotateBackups shifts
// them and the old file become backup 1, and the new file takes the name.
// Any failure leaves the old file under its name and no temporary file
// behind, and gives false with errno telling why.
bool WriteFileSafely(const std::string& fileName, const TFillFile& fill, int backups = 0);

// Replaces the file's content by the UTF-8 bytes of text through
// WriteFileSafely; true on success.
bool WriteTextFileUTF8(const std::string& fileName, const std::string& text, int backups = 0,
                       const TWriteBytes& writeBytes = WriteFully);

// Size of the file in bytes; 0 when it cannot be found.
std::int64_t FileSizeByName(const std::string& fileName);

// What FileExists looks for.
enum class TExistence {
    // Something to read: links are followed, and a directory does not count.
    File,
    // The name itself, whatever it is: a directory or a dangling link counts
    // too, being what a rename onto that name would run into.
    Entry,
};
bool FileExists(const std::string& path, TExistence what = TExistence::File);

// open(2), tried again while a signal interrupts it; -1 with errno set on failure.
int OpenFile(const std::string& path, int flags, unsigned mode = 0);

// Reads until size bytes have come or the file ends, going on after partial
// and interrupted reads: from the file position, or at offset when one is
// given (the file position then stays). failed tells that a read failed
// (errno says why) after the bytes counted.
struct TReadResult {
    std::size_t bytes;
    bool failed;
};
TReadResult ReadFully(int fd, char* into, std::size_t size, std::int64_t offset = -1);

// The system's text for an errno value.
std::string ErrnoText(int error);

// "%d.%d.%d.%d" of the program version when fileName is the running
// executable, otherwise empty (Linux executables carry no version resource).
std::string GetFileVersionText(const std::string& fileName);

// The four numbers of a version held in two 32-bit words, high halves first.
std::string VersionWordsText(std::uint32_t mostSignificant, std::uint32_t leastSignificant);

// Count random capital Latin letters; empty for a count of 0 or less.
std::string RandomLetters(int count);

// Path of the running executable.
std::string ExecutablePath();

// The path with its last extension replaced (or appended when it has none).
std::string ChangeFileExt(const std::string& path, const std::string& extension);

}  // namespace zelvan
