/*
 * Runs the logging, backup rotation, file writing and small path, hash and version helpers against
 * real files, and compares what is then on disk with what each case expects. The tests built on
 * FuncUTest share one pattern: the fixture makes a temporary directory and points the log globals
 * at it, the test prepares files there and calls the helper, and TearDown puts the globals back
 * and removes the directory. The locking tests add a second thread or a forked process, whose
 * order is set by a held flock, a pipe, a FIFO and short sleeps. Table-driven tests refill or
 * empty the directory between cases, so that one case cannot affect the next.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "base/Version.h"
#include "base/funcU.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;

using testing::PutFile;
using testing::ReadFile;

// Lines of a log, each still carrying its CR.
std::vector<std::string> SplitLines(const std::string& text) {
    // Only LF ends a line, and a last piece without one still counts: "a\r\nb" gives "a\r" and
    // "b". A final LF adds no empty line, and empty text gives no lines, so the size of the result
    // is the number of log entries.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Matches exactly 19 characters. With the ": " after it, the message in a log line starts at index
// 21, which the two-process test uses to cut out its ids.
const std::string kStamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";

// A fresh directory (with capitals in its name, so lower-casing shows) and
// every log global restored afterwards.
class FuncUTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ZelvanFuncU_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The globals outlive each test, so their values are taken before the first one is
        // overwritten.
        savedPath_ = LogFilePath;
        savedVersion_ = VersionText;
        savedCallback_ = LogCallback;
        savedLevel_ = LewelLog2File.load();
        savedMaxSize_ = MaximumLogSize.load();
        LogFilePath = (dir_ / "Tool.log").string();
        // The line patterns below spell this version out in brackets, so they have to change
        // together with it.
        VersionText = "9.8.7.6";
        LogCallback = nullptr;
        LewelLog2File = 3;
        // High enough that no test rotates the log unless it lowers the limit itself; the largest
        // log here, 601 lines of about 350 bytes, stays near 210,000 bytes.
        MaximumLogSize = 1000000;
    }

    void TearDown() override {
        LogFilePath = savedPath_;
        VersionText = savedVersion_;
        // Callbacks installed by the tests capture local variables by reference, so none may stay
        // installed once its test has returned.
        LogCallback = savedCallback_;
        LewelLog2File = savedLevel_;
        MaximumLogSize = savedMaxSize_;
        // The overload with an error code keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Lists whatever the directory holds, including subdirectories, links and lock files. A
    // leftover temporary file therefore shows up as an extra name in the comparisons.
    std::set<std::string> DirEntries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir_;

private:
    std::string savedPath_, savedVersion_;
    std::function<void(const std::string&, int)> savedCallback_;
    std::int32_t savedLevel_ = 0, savedMaxSize_ = 0;
};

TEST(HashFNV1a64Test, HashesUtf16CodeUnits) {
    struct Case {
        std::string text;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 14695981039346656037ull},  // the offset basis
        {"abc", 16654208175385433931ull},
        // One 16-bit unit 0x0416, not the two bytes D0 96 (byte-wise: 789803424626830267).
        {"Ж", 12639294408765250473ull},
        // Outside the basic plane: the two surrogate units D83D DE00.
        {"\xF0\x9F\x98\x80", 16565464328977483992ull},
    };
    for (const Case& c : cases) EXPECT_EQ(HashFNV1a64(c.text), c.hash) << c.text;
    // The same 64 bits read as signed: 16654208175385433931 - 2^64 = -1792535898324117685. Lock
    // file names use this signed form, so they can begin with a minus sign.
    EXPECT_EQ(static_cast<std::int64_t>(HashFNV1a64("abc")), -1792535898324117685ll);
}

TEST_F(FuncUTest, FileGetsLevelsFromThresholdCallbackGetsAll) {
    // An existing line shows that logging appends and does not start the file again.
    PutFile(LogFilePath, "earlier\r\n");
    std::vector<std::pair<std::string, int>> received;
    LogCallback = [&](const std::string& text, int level) { received.emplace_back(text, level); };

    for (int level = 0; level <= 5; ++level) WriteLog("Сообщение " + std::to_string(level), level);

    std::vector<std::string> lines = SplitLines(ReadFile(LogFilePath));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier\r");
    for (int level = 3; level <= 5; ++level) {
        const std::string& line = lines[level - 2];
        EXPECT_TRUE(std::regex_match(line, std::regex("^" + kStamp + ": Сообщение " + std::to_string(level) +
                                                      R"( \[9\.8\.7\.6\]\r$)")))
            << line;
    }
    ASSERT_EQ(received.size(), 6u);
    for (int level = 0; level <= 5; ++level) {
        EXPECT_EQ(received[level].second, level);
        // The callback text has the stamp and message but neither the bracketed version nor the
        // CR, which belong to the file line only.
        EXPECT_TRUE(std::regex_match(received[level].first,
                                     std::regex("^" + kStamp + ": Сообщение " + std::to_string(level) + "$")))
            << received[level].first;
    }
}

TEST_F(FuncUTest, WriteLogSwallowsCallbackAndFileFailures) {
    LogCallback = [](const std::string&, int) { throw std::runtime_error("window gone"); };
    EXPECT_NO_THROW(WriteLog("a", 5));
    // The log path is a directory: the line is lost, the callback still runs.
    fs::create_directory(dir_ / "AsDir.log");
    LogFilePath = (dir_ / "AsDir.log").string();
    // Counting the calls shows that the callback ran once, neither skipped nor repeated because of
    // the failed file.
    int calls = 0;
    LogCallback = [&](const std::string&, int) { ++calls; };
    EXPECT_NO_THROW(WriteLog("b", 5));
    EXPECT_EQ(calls, 1);
}

// Without a lock file the line cannot go to the log, but the message still
// reaches the window: nothing vanishes silently.
TEST_F(FuncUTest, MessageReachesTheWindowWhileLockFileCannotBeCreated) {
    // The directory does not exist yet, so neither the log nor the lock file beside it can be
    // created. WriteLog must not create the directory either.
    fs::path sub = dir_ / "Later";
    LogFilePath = (sub / "Tool.log").string();
    std::vector<std::string> shown;
    LogCallback = [&](const std::string& text, int) { shown.push_back(text); };

    WriteLog("not in the file", 5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].ends_with(": not in the file")) << shown[0];
    EXPECT_FALSE(fs::exists(sub));

    // Once the directory exists, the same path has to work: the earlier failure must not be
    // remembered. The lost line is not written later, so the log holds just one.
    fs::create_directory(sub);
    WriteLog("kept", 5);
    EXPECT_EQ(shown.size(), 2u);
    std::vector<std::string> lines = SplitLines(ReadFile(LogFilePath));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": kept ["), std::string::npos);
}

TEST_F(FuncUTest, LockFileBesideLogIsNamedByHashOfLowerCasePath) {
    // Lower-casing byte by byte is enough because this path is plain ASCII. The lambda takes
    // unsigned char since tolower is undefined for negative values other than EOF.
    std::string lower = LogFilePath;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    fs::path lockFile = dir_ / (std::to_string(static_cast<std::int64_t>(HashFNV1a64(lower))) + ".lock");
    WriteLog("first", 5);
    ASSERT_TRUE(fs::exists(lockFile));

    // Another holder of the lock (here an independent open of the same file)
    // keeps the writer waiting until it lets go.
    int fd = ::open(lockFile.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // launch::async forces a real thread. A deferred task would not start until get(), and
    // wait_for would report deferred instead of timeout.
    auto writer = std::async(std::launch::async, [] { WriteLog("second", 5); });
    EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Still only "first": the waiting writer has put nothing into the log before getting the lock.
    EXPECT_EQ(SplitLines(ReadFile(LogFilePath)).size(), 1u);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    writer.get();
    EXPECT_EQ(SplitLines(ReadFile(LogFilePath)).size(), 2u);
}

// Paths that differ only in letter case share one lock. The parent holds it
// while stuck opening a FIFO as its log; a forked child logging to the other
// spelling must wait, even though it inherited the parent's open lock file.
TEST_F(FuncUTest, ForkedChildWaitsForTheParentsLock) {
    // Two different files on a case-sensitive file system, but one lower-case path and so one lock
    // name.
    const std::string plainLog = (dir_ / "SHARED.LOG").string();
    const std::string fifoLog = (dir_ / "shared.log").string();
    LogFilePath = plainLog;
    // Makes the parent open the lock file before the fork. An flock belongs to the open file
    // description, which fork shares, so a child that reused the inherited descriptor would get
    // the lock at once instead of waiting.
    WriteLog("start", 5);
    ASSERT_EQ(::mkfifo(fifoLog.c_str(), 0600), 0);

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stays in read until the parent sends its byte. It leaves through _exit so that it
    // does not go on into TearDown, which would delete the directory the parent is still using.
    if (child == 0) {
        char c;
        if (::read(go[0], &c, 1) == 1) WriteLog("child", 5);
        ::_exit(0);
    }
    // Changed after the fork, so the child keeps logging to the plain file while the parent turns
    // to the FIFO. Opening a FIFO for writing blocks until a reader appears, which keeps the lock
    // held.
    LogFilePath = fifoLog;
    std::thread holder([] { WriteLog("parent", 5); });
    // Gives the holder time to take the lock and get stuck in its open before the child is let go.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    // Gives the child time to write its line if the lock failed to stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Counted while the lock is still held. Once the FIFO has been read, the child may append at
    // any moment and the number would prove nothing.
    const std::size_t linesWhileHeld = SplitLines(ReadFile(plainLog)).size();

    // Let the holder finish: a reader on the FIFO completes its open.
    std::string fromFifo = ReadFile(fifoLog);
    holder.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(go[0]);
    ::close(go[1]);

    EXPECT_EQ(linesWhileHeld, 1u);
    EXPECT_NE(fromFifo.find(": parent ["), std::string::npos);
    // After both writers have finished, the child's line must be there: it was delayed, not
    // dropped.
    std::vector<std::string> lines = SplitLines(ReadFile(plainLog));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(": child ["), std::string::npos);
}

TEST_F(FuncUTest, TwoProcessesShareOneLogWithoutBrokenLines) {
    constexpr int kThreads = 2, kLines = 150;
    // Long lines make it likelier that mixed writes show up as a broken pattern.
    const std::string padding(300, 'x');
    // Written before the fork, so the child starts with the parent's open lock file.
    WriteLog("start", 5);

    auto writeMany = [&](const std::string& who) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    WriteLog(who + "-" + std::to_string(t) + "-" + std::to_string(i) + " " + padding, 4);
            });
        for (auto& thread : threads) thread.join();
    };
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeMany("child");
        ::_exit(0);
    }
    // Runs at the same time as the child's call, so two threads in each of two processes compete
    // for one log.
    writeMany("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> lines = SplitLines(ReadFile(LogFilePath));
    // 1 + 2 * 2 * 150 = 601: the start line and 150 lines from each of the four threads.
    ASSERT_EQ(lines.size(), 1u + 2u * kThreads * kLines);
    const std::regex wellFormed("^" + kStamp + R"(: ((parent|child)-\d-\d+ x{300}|start) \[9\.8\.7\.6\]\r$)");
    std::set<std::string> ids;
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, wellFormed)) << line;
        // Takes the text from index 21 up to the next space, for example "parent-0-149", or
        // "start" for the first line. The pattern check above ensures that the line is long enough
        // for this.
        ids.insert(line.substr(21, line.find(' ', 21) - 21));
    }
    // No id occurs twice; together with the line count this means that no entry was lost or
    // repeated.
    EXPECT_EQ(ids.size(), lines.size());
}

TEST_F(FuncUTest, LogMovesToItsBackupOnceOverMaximumSize) {
    // The backup suffix goes after the full log name, extension included.
    const fs::path backup = dir_ / "Tool.log1.bak";
    struct Case {
        std::size_t existingBytes;
        std::int32_t maximum;
        bool rotates;
    };
    // The size is compared before the new line is added, and only a larger file moves: 100 bytes
    // at a maximum of 100 stay, although the new line takes the log past it, while 101 bytes move.
    // An empty log stays even at maximum 0.
    const Case cases[] = {{100, 100, false}, {101, 100, true}, {0, 0, false}, {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.existingBytes) + " bytes, maximum " + std::to_string(c.maximum));
        const std::string existing(c.existingBytes, 'e');
        PutFile(LogFilePath, existing);
        PutFile(backup, "older backup");
        MaximumLogSize = c.maximum;

        WriteLog("new", 5);

        EXPECT_EQ(ReadFile(backup), c.rotates ? existing : "older backup");
        const std::string kept = c.rotates ? "" : existing;
        std::string log = ReadFile(LogFilePath);
        ASSERT_EQ(log.substr(0, kept.size()), kept);
        // The old content has no line end, so the new entry follows it directly. Cutting off the
        // kept part first leaves the new entry as a line of its own.
        std::vector<std::string> added = SplitLines(log.substr(kept.size()));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_NE(added[0].find(": new ["), std::string::npos);
    }
}

TEST_F(FuncUTest, MaximumSizeZeroKeepsOnlyTheLatestLine) {
    MaximumLogSize = 0;
    for (int i = 0; i < 3; ++i) WriteLog("line " + std::to_string(i), 3);
    std::vector<std::string> lines = SplitLines(ReadFile(LogFilePath));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": line 2 ["), std::string::npos);
    EXPECT_NE(ReadFile(dir_ / "Tool.log1.bak").find(": line 1 ["), std::string::npos);
}

TEST_F(FuncUTest, RotateBackupsShiftsNumberedCopies) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Files before;
        int count;
        Files after;
        // Whether X no longer stands under its name.
        bool moved;
        // X<count>.bak, the backup to drop, is a non-empty directory: no unlink
        // removes it, even as root, so that step fails on every retry. Once
        // the retries are spent the call returns; what could not move stays
        // where it was, nothing is overwritten, and the steps that can still
        // succeed do. The directory is not listed in before and after.
        bool oldestBlocked = false;
    };
    // The shift runs from the oldest backup down: with count 3, X3.bak is dropped, then X2 becomes
    // X3, X1 becomes X2 and X becomes X1. A gap does not stop it, and numbers above the count are
    // not touched. Without X nothing shifts, and the result is still true. If X3.bak is blocked,
    // X2.bak cannot move and holds up everything behind it, but with X2.bak absent, X1.bak and X
    // still move.
    const Case cases[] = {
        {"full set, count 3",
         {{"X", "x"}, {"X1.bak", "1"}, {"X2.bak", "2"}, {"X3.bak", "3"}},
         3,
         {{"X1.bak", "x"}, {"X2.bak", "1"}, {"X3.bak", "2"}},
         true},
        {"count 1",
         {{"X", "x"}, {"X1.bak", "1"}, {"X2.bak", "2"}},
         1,
         {{"X1.bak", "x"}, {"X2.bak", "2"}},
         true},
        {"gap in the backups", {{"X", "x"}, {"X2.bak", "2"}}, 3, {{"X1.bak", "x"}, {"X3.bak", "2"}}, true},
        {"no backups yet", {{"X", "x"}}, 140, {{"X1.bak", "x"}}, true},
        {"missing file", {{"X1.bak", "1"}, {"X2.bak", "2"}}, 2, {{"X1.bak", "1"}, {"X2.bak", "2"}}, true},
        // No backups kept: the file goes, the backups stay as they are.
        {"count 0", {{"X", "x"}, {"X1.bak", "1"}}, 0, {{"X1.bak", "1"}}, true},
        {"blocked, the only backup", {{"X", "x"}}, 1, {{"X", "x"}}, false, true},
        {"blocked, every backup behind it",
         {{"X", "x"}, {"X1.bak", "1"}, {"X2.bak", "2"}},
         3,
         {{"X", "x"}, {"X1.bak", "1"}, {"X2.bak", "2"}},
         false,
         true},
        {"blocked, a gap below it",
         {{"X", "x"}, {"X1.bak", "1"}},
         3,
         {{"X1.bak", "x"}, {"X2.bak", "1"}},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string blocking = c.oldestBlocked ? "X" + std::to_string(c.count) + ".bak" : "";
        // The inner directory is what keeps the blocking one from being removed as an empty
        // directory.
        if (c.oldestBlocked) fs::create_directories(dir_ / blocking / "inside");
        for (const auto& [name, content] : c.before) PutFile(dir_ / name, content);

        EXPECT_EQ(RotateBackups((dir_ / "X").string(), c.count), c.moved);

        // Every file is read back, so a copy under the wrong name fails as well as a missing one.
        // The blocking directory is left out because it has no text to read.
        Files after;
        for (const std::string& name : DirEntries())
            if (name != blocking) after[name] = ReadFile(dir_ / name);
        EXPECT_EQ(after, c.after);
        if (c.oldestBlocked) {
            EXPECT_TRUE(fs::is_directory(dir_ / blocking / "inside"));
        }
        // DirEntries returns a finished set of names, so removing the entries does not disturb the
        // loop.
        for (const std::string& name : DirEntries()) fs::remove_all(dir_ / name);
    }
}

TEST_F(FuncUTest, WriteTextFileUTF8WritesExactlyTheBytes) {
    fs::path file = dir_ / "out.txt";
    // Longer than the new text, so any tail left from the old content would show.
    PutFile(file, "a much longer earlier content");
    EXPECT_TRUE(WriteTextFileUTF8(file.string(), "Ж"));
    // Exactly two bytes: no byte order mark in front and no line end behind.
    EXPECT_EQ(ReadFile(file), "\xD0\x96");
    EXPECT_FALSE(WriteTextFileUTF8((dir_ / "missing" / "out.txt").string(), "a"));
}

TEST_F(FuncUTest, FileSizeByName) {
    PutFile(dir_ / "empty", "");
    PutFile(dir_ / "five", "12345");
    // A missing file and an empty one both give 0, so the size alone cannot tell whether a file
    // exists.
    EXPECT_EQ(FileSizeByName((dir_ / "missing").string()), 0);
    EXPECT_EQ(FileSizeByName((dir_ / "empty").string()), 0);
    EXPECT_EQ(FileSizeByName((dir_ / "five").string()), 5);
}

// A file to read and a name a rename would meet are different questions
// about the same path.
TEST_F(FuncUTest, FileExistsAsAFileOrAsAnEntry) {
    PutFile(dir_ / "file", "x");
    fs::create_directory(dir_ / "dir");
    fs::create_symlink(dir_ / "file", dir_ / "to-file");
    fs::create_symlink(dir_ / "dir", dir_ / "to-dir");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool asFile;
        bool asEntry;
    };
    // The plain check follows links, so "to-dir" counts as a directory and "dangling" as missing.
    // The Entry check looks at the name itself, and both exist there. A FIFO passes as a file
    // because only directories are ruled out among these kinds. "file/below" fails both ways,
    // since a regular file cannot contain a name.
    const Case cases[] = {
        {"file", true, true},      {"dir", false, true},         {"to-file", true, true},
        {"to-dir", false, true},   {"dangling", false, true},    {"fifo", true, true},
        {"missing", false, false}, {"file/below", false, false},
    };
    for (const Case& c : cases) {
        const std::string path = (dir_ / c.name).string();
        EXPECT_EQ(FileExists(path), c.asFile) << c.name;
        EXPECT_EQ(FileExists(path, TExistence::Entry), c.asEntry) << c.name;
    }
}

TEST_F(FuncUTest, VersionOfRunningExecutableOnly) {
    const std::string compiled = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                                 std::to_string(kVersionPatch) + "." + std::to_string(kVersionTweak);
    EXPECT_EQ(GetFileVersionText(ExecutablePath()), compiled);
    // A link to the executable has to count as the executable, so comparing the path text alone
    // would not be enough.
    fs::create_symlink(ExecutablePath(), dir_ / "link");
    EXPECT_EQ(GetFileVersionText((dir_ / "link").string()), compiled);

    // An existing file that is not the running program gives an empty text, the same as a missing
    // one.
    PutFile(dir_ / "other", "x");
    EXPECT_EQ(GetFileVersionText((dir_ / "other").string()), "");
    EXPECT_EQ(GetFileVersionText((dir_ / "missing").string()), "");
}

TEST(VersionWordsTextTest, HighHalvesFirst) {
    // Each 32-bit word gives two numbers, the upper 16 bits first: 0x00020003 is 2 and 3. The
    // second line checks that 0xFFFF reads as 65535 and not as -1.
    EXPECT_EQ(VersionWordsText(0x00020003, 0x00040005), "2.3.4.5");
    EXPECT_EQ(VersionWordsText(0xFFFF0000, 0x0000FFFF), "65535.0.0.65535");
}

TEST(RandomLettersTest, CapitalLatinLettersOfTheGivenCount) {
    EXPECT_EQ(RandomLetters(0), "");
    EXPECT_EQ(RandomLetters(-3), "");
    EXPECT_EQ(RandomLetters(3).size(), 3u);
    // With evenly spread letters, the chance that one of the 26 is absent from 3000 draws is below
    // 10^-49, so this check does not fail by bad luck.
    std::string many = RandomLetters(3000);
    ASSERT_EQ(many.size(), 3000u);
    std::set<char> seen(many.begin(), many.end());
    // Every letter A..Z turns up in 3000 draws, and nothing else does.
    EXPECT_EQ(seen.size(), 26u);
    EXPECT_EQ(*seen.begin(), 'A');
    EXPECT_EQ(*seen.rbegin(), 'Z');
}

TEST(ChangeFileExtTest, ReplacesOrAppendsTheLastExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Only a dot in the last path component starts an extension, so the one in "app.d" is left
    // alone. Of two extensions, only the last is replaced.
    const Case cases[] = {
        {"/opt/app/ZelvanTreeBuild", "/opt/app/ZelvanTreeBuild.log"},
        {"/opt/app/tool.exe", "/opt/app/tool.log"},
        {"/opt/app.d/tool", "/opt/app.d/tool.log"},
        {"data.tar.gz", "data.tar.log"},
        {"tool", "tool.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChangeFileExt(c.path, ".log"), c.expected) << c.path;
}

TEST(ExecutablePathTest, DefaultLogSitsBesideTheExecutable) {
    // This test runs without the fixture, so it has to save and restore the global itself.
    const std::string saved = LogFilePath;
    LogFilePath.clear();
    std::string exe = ExecutablePath();
    // On Linux, /proc/self/exe is a link to the running program, which gives a second source for
    // the path.
    EXPECT_EQ(exe, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(LogFileName(), exe + ".log");  // the test binary has no extension
    LogFilePath = saved;
}

// A disk that fills up after `room` bytes of the file being written.
TWriteBytes FailingAfter(std::size_t room) {
    return [room](int fd, const char* data, std::size_t size) {
        // The part that fits is really written, so with room 7 a 35-byte text leaves 7 bytes on
        // disk before the failure is reported. This is the half-finished file that the caller has
        // to clean up.
        const std::size_t done = WriteFully(fd, data, std::min(size, room));
        // Set after the real write so that the short count comes with the error of a full disk.
        if (done < size) errno = ENOSPC;
        return done;
    };
}

// A write that fails part way through leaves the old file and its backups
// exactly as they were, and no temporary file behind; a complete one
// replaces the file and only then shifts the backups.
TEST_F(FuncUTest, WritesReplaceTheFileOnlyWhenComplete) {
    using Files = std::map<std::string, std::string>;
    // There is no X3.bak, so a complete write with three backups loses nothing: all three old
    // files move up by one.
    const Files before{{"X", "old result"}, {"X1.bak", "backup 1"}, {"X2.bak", "backup 2"}};
    const std::string text = "new result, longer than the old one";
    struct Case {
        const char* name;
        int backups;
        std::size_t room;
        Files after;
    };
    const Case cases[] = {
        {"no backups, disk full at once", 0, 0, before},
        {"no backups, disk full mid-way", 0, 7, before},
        {"no backups, complete",
         0,
         text.size(),
         {{"X", text}, {"X1.bak", "backup 1"}, {"X2.bak", "backup 2"}}},
        {"backups, disk full mid-way", 3, 7, before},
        {"backups, disk full at the last byte", 3, text.size() - 1, before},
        {"backups, complete",
         3,
         text.size(),
         {{"X", text}, {"X1.bak", "old result"}, {"X2.bak", "backup 1"}, {"X3.bak", "backup 2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, content] : before) PutFile(dir_ / name, content);

        const bool written = WriteTextFileUTF8((dir_ / "X").string(), text, c.backups, FailingAfter(c.room));

        EXPECT_EQ(written, c.room >= text.size());
        // The whole directory is compared, so a leftover temporary file fails the case even when X
        // and its backups are right.
        Files after;
        for (const std::string& name : DirEntries()) after[name] = ReadFile(dir_ / name);
        EXPECT_EQ(after, c.after);
        for (const std::string& name : DirEntries()) fs::remove_all(dir_ / name);
    }
}

// The old file only gives way to the new one once it is safe among the
// backups: when the backups cannot make room for it, the write fails and
// everything stays as it was.
TEST_F(FuncUTest, AWriteWhoseBackupsCannotMoveKeepsTheOldFile) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        int backups;
        Files before;
    };
    const Case cases[] = {
        {"the only backup", 1, {{"X", "old"}}},
        {"every backup behind it", 3, {{"X", "old"}, {"X1.bak", "1"}, {"X2.bak", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The oldest backup is a non-empty directory, which nothing removes.
        const std::string blocking = "X" + std::to_string(c.backups) + ".bak";
        fs::create_directories(dir_ / blocking / "inside");
        for (const auto& [name, content] : c.before) PutFile(dir_ / name, content);

        // Cleared first, so that a nonzero value afterwards comes from the failed call.
        errno = 0;
        // Uses the default writer, so the new text itself can be written; what makes the call fail
        // is the blocked backup.
        EXPECT_FALSE(WriteTextFileUTF8((dir_ / "X").string(), "new", c.backups));
        EXPECT_NE(errno, 0);

        Files after;
        for (const std::string& name : DirEntries())
            if (name != blocking) after[name] = ReadFile(dir_ / name);
        EXPECT_EQ(after, c.before);
        for (const std::string& name : DirEntries()) fs::remove_all(dir_ / name);
    }
}

TEST_F(FuncUTest, ReplacedFileKeepsItsPermissions) {
    const fs::path file = dir_ / "X";
    PutFile(file, "old");
    // Mode 0640 differs from both the usual 0644 of a new file and the 0600 that mkstemp gives, so
    // it survives only if the write carries it over to the replacement.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteTextFileUTF8(file.string(), "new"));
    EXPECT_EQ(ReadFile(file), "new");
    // The mask limits the comparison to the read, write and execute bits of owner, group and
    // others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace zelvan
