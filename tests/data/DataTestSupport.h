/*
 * Gives each test its own directory under /tmp and listens to the log. The log path, level and
 * callback are global, so SetUp saves them and TearDown puts them back; a fixture that overrides
 * either has to call the base version. Tests create files, run the code and read back what it
 * logged, and clearing logged_ separates one phase from the next.
 */
#pragma once

// A scratch directory for the dataset tests, with the log redirected into it
// and every logged message collected.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"
#include "base/funcU.h"

namespace zelvan::testing {

struct LoggedMessage {
    std::string text;  // without the date and time stamp
    int level;
    bool operator==(const LoggedMessage&) const = default;
};

inline void PrintTo(const LoggedMessage& m, std::ostream* os) { *os << m.level << ":" << m.text; }

class DataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zelvan-data-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable
        // array.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        savedPath_ = LogFilePath;
        savedCallback_ = LogCallback;
        savedLevel_ = LewelLog2File.load();
        LogFilePath = (dir_ / "test.log").string();
        LewelLog2File = 100;
        // The callback holds this, so TearDown must take it out before the fixture is destroyed.
        // The stamp cut off is 10 + 1 + 8 + 2 = 21 characters; a shorter text is kept whole.
        LogCallback = [this](const std::string& text, int level) {
            // "dd.MM.yyyy hh:mm:ss: " comes first.
            logged_.push_back({text.size() >= 21 ? text.substr(21) : text, level});
        };
    }

    void TearDown() override {
        LogFilePath = savedPath_;
        LogCallback = savedCallback_;
        LewelLog2File = savedLevel_;
        std::error_code ignored;
        // Gives the owner's rights back in case a test took them away, since removal could fail
        // without them.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        PutFile(path, bytes);
        return path;
    }

    static std::string ReadBytes(const std::string& path) { return ReadFile(path); }

    // The messages logged at one level, in order.
    std::vector<std::string> MessagesAt(int level) const {
        std::vector<std::string> texts;
        for (const auto& m : logged_)
            if (m.level == level) texts.push_back(m.text);
        return texts;
    }

    std::filesystem::path dir_;
    std::vector<LoggedMessage> logged_;

private:
    std::string savedPath_;
    std::function<void(const std::string&, int)> savedCallback_;
    std::int32_t savedLevel_ = 3;
};

}  // namespace zelvan::testing
