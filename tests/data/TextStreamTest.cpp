/*
 * Drives TTextStream against real files in the test folder: how bytes become lines, then line
 * numbers, position, open failures and writing. Some contents are sized from kBlockSize so that a
 * line end lands on the edge of a block. Eof and LineNumber describe the line that ReadLine has
 * just returned, so they are asked after it. The writing test opens one file several times, and
 * its steps build on the bytes left by the ones before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataTestSupport.h"
#include "base/Errors.h"
#include "data/TextStreamUnit.h"

namespace zelvan {
namespace {

using testing::DataDirTest;

constexpr std::uint32_t kRead = TTextStream::fmOpenRead | TTextStream::fmShareDenyWrite;
// One byte short of a block, so a character appended to it is the block's last byte and the next
// one starts the second block.
const std::string kBlockMinusOne(TTextStream::kBlockSize - 1, 'x');

struct LineCase {
    const char* name;
    std::string content;
    // Every line returned, with Eof right after it.
    std::vector<std::pair<std::string, bool>> lines;
};

class TextStreamTest : public DataDirTest {
protected:
    // Reads until Eof (or one line more than expected, to show a missing Eof).
    std::vector<std::pair<std::string, bool>> ReadAll(const std::string& path, std::size_t expected) {
        TTextStream stream(path, kRead);
        // Even an empty file reports Eof only after a read, so it yields one empty line rather
        // than none.
        EXPECT_FALSE(stream.Eof()) << "Eof before the first read";
        std::vector<std::pair<std::string, bool>> got;
        while (got.size() <= expected) {
            // The read has a statement of its own because the arguments of emplace_back have no
            // fixed order of evaluation, and Eof must be asked afterwards.
            std::string line = stream.ReadLine();
            got.emplace_back(std::move(line), stream.Eof());
            if (stream.Eof()) break;
        }
        return got;
    }
};

TEST_F(TextStreamTest, LineEndsQuotesAndBlockBoundaries) {
    // A quote opens a quoted part only at the start of a field, with blanks before it allowed. In
    // "a"b" the second quote closes the part, so the third is an ordinary byte and the LF ends the
    // line. A final line end adds no empty line, except when an LF exactly fills the block: then
    // Eof comes only with one more, empty line. A CR in that place gives Eof at once.
    const std::vector<LineCase> cases = {
        {"empty file", "", {{"", true}}},
        {"last line without line end", "abc\ndef", {{"abc", false}, {"def", true}}},
        {"one block ending with LF needs one more read",
         kBlockMinusOne + "\n",
         {{kBlockMinusOne, false}, {"", true}}},
        {"CR as the last byte of the only block", kBlockMinusOne + "\r", {{kBlockMinusOne, true}}},
        {"CR LF split across blocks is one line end",
         kBlockMinusOne + "\r\nnext\n",
         {{kBlockMinusOne, false}, {"next", true}}},
        {"CR at a block end followed by text",
         kBlockMinusOne + "\rb",
         {{kBlockMinusOne, false}, {"b", true}}},
        {"lone CR and CR LF", "a\rb\r\nc", {{"a", false}, {"b", false}, {"c", true}}},
        {"LF then CR is two line ends", "ab\n\rcd", {{"ab", false}, {"", false}, {"cd", true}}},
        {"quoted CR LF stays in the line", "\"a\r\nb\",c\nd", {{"\"a\r\nb\",c", false}, {"d", true}}},
        {"unclosed quote takes the rest of the file", "x,\"y\nz\r\nw", {{"x,\"y\nz\r\nw", true}}},
        {"quote inside a field is an ordinary byte", "12\" pipe,1\nb", {{"12\" pipe,1", false}, {"b", true}}},
        {"quote after a closed quoted part", "\"a\"b\"\nc", {{"\"a\"b\"", false}, {"c", true}}},
        {"quoted field after blanks", "a, \t\"b\nc\"\nd", {{"a, \t\"b\nc\"", false}, {"d", true}}},
        {"doubled quote inside a quoted field", "\"a\"\"\nb\"\nc", {{"\"a\"\"\nb\"", false}, {"c", true}}},
        {"quoted part across a block boundary",
         "\"" + std::string(8195, 'q') + "\n\"\nz",
         {{"\"" + std::string(8195, 'q') + "\n\"", false}, {"z", true}}},
        {"line longer than two blocks", std::string(20000, 'y'), {{std::string(20000, 'y'), true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile("lines.txt", c.content);
        EXPECT_EQ(ReadAll(path, c.lines.size()), c.lines);
    }
}

// Each line's number counts every line end before it, those inside quoted
// fields too, a CR LF pair as one also when a block boundary splits it.
TEST_F(TextStreamTest, LineNumbersAndTheByteOrderMark) {
    const struct {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, std::int64_t>> lines;
    } cases[] = {
        {"line ends of every kind",
         "\xEF\xBB\xBF"
         "a\r\nb\n\n\"c\r\nd\rE\",x\ny\r\rz",
         {{"a", 1}, {"b", 2}, {"", 3}, {"\"c\r\nd\rE\",x", 4}, {"y", 7}, {"", 8}, {"z", 9}}},
        {"quoted CR LF across blocks",
         "\"" + std::string(TTextStream::kBlockSize - 2, 'q') + "\r\n\"\nz",
         {{"\"" + std::string(TTextStream::kBlockSize - 2, 'q') + "\r\n\"", 1}, {"z", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTextStream stream(WriteFile("numbered.txt", c.content), kRead);
        stream.SkipByteOrderMark();
        std::vector<std::pair<std::string, std::int64_t>> got;
        while (!stream.Eof() && got.size() < c.lines.size() + 1) {
            std::string line = stream.ReadLine();
            got.emplace_back(std::move(line), stream.LineNumber());
        }
        EXPECT_EQ(got, c.lines);
    }
}

TEST_F(TextStreamTest, PositionCountsTheBlocksFetched) {
    const std::string path = WriteFile("pos.txt", "first\n" + std::string(9000, 'z') + "\nlast\n");
    TTextStream stream(path, kRead);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.ReadLine(), "first");
    // Returning a line of five letters moves the position by a whole block of 8192; the second
    // line needs the rest of the file, 6 + 9000 + 6 bytes.
    EXPECT_EQ(stream.Position(), 8192);
    stream.ReadLine();
    EXPECT_EQ(stream.Position(), 9000 + 12);
    EXPECT_EQ(stream.Size(), 9000 + 12);
}

// A missing file fails in the constructor, a directory only at the first ReadLine, which is why
// the second stream is built outside its try block.
TEST_F(TextStreamTest, OpenFailuresNameTheFile) {
    const std::string missing = Path("no-such.csv");
    try {
        TTextStream stream(missing, kRead);
        FAIL() << "opened a missing file";
    } catch (const EFileNotFound& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }

    // A directory opens but cannot be read.
    TTextStream dir(dir_.string(), kRead);
    try {
        dir.ReadLine();
        FAIL() << "read a directory";
    } catch (const ETextStreamException& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read file " + dir_.string());
    }
}

TEST_F(TextStreamTest, WritingAndTheStartFlags) {
    const std::string path = WriteFile("out.txt", "abc");
    {
        // The 12 overwrites the first two of the three bytes; Append then moves behind the c, and
        // z, CR LF and the exclamation mark bring the size to 7.
        TTextStream stream(path, TTextStream::fmOpenReadWrite);
        stream.Write("12");
        stream.Append();
        stream.WriteLine("z");
        stream.WriteChar('!');
        EXPECT_EQ(stream.Size(), 7);
    }
    EXPECT_EQ(ReadBytes(path), "12cz\r\n!");
    {
        TTextStream stream(path, TTextStream::fmOpenWrite | TTextStream::fmAppend);
        stream.WriteCrLf();
    }
    EXPECT_EQ(ReadBytes(path), "12cz\r\n!\r\n");
    {
        TTextStream stream(path, TTextStream::fmOpenReadWrite);
        stream.Rewrite();
        stream.WriteLine("k");
    }
    EXPECT_EQ(ReadBytes(path), "k\r\n");
    {
        // Truncation comes after the append positioning and wins.
        TTextStream stream(path, TTextStream::fmOpenWrite | TTextStream::fmAppend | TTextStream::fmTruncate);
        EXPECT_EQ(stream.Size(), 0);
        stream.Write("new");
    }
    EXPECT_EQ(ReadBytes(path), "new");
    {
        TTextStream stream(Path("created.txt"), TTextStream::fmOpenWrite, 0644);
        stream.Write("made");
    }
    EXPECT_EQ(ReadBytes(Path("created.txt")), "made");
}

}  // namespace
}  // namespace zelvan
