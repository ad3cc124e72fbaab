#pragma once

// What the window's Qt Tests share: a scratch directory per test that holds
// the settings, the log, the tables and the result; the parameter rows of
// the hand-checked fixture; and the test that a build's finish step has run.

#include <unistd.h>

#include <QString>
#include <filesystem>
#include <string>

#include "app/window/FormZelvanBuild.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "tree/TreeStore.h"
#include "tree/WorkerThreads.h"

namespace zelvan::testing {

inline QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Parameter rows for cheap-column.csv, whose whole result is a fixture.
inline const char* kCheapColumnParams =
    "AbsMinTreeRecords=2&cRlF&MinTreeRatio=0.05&cRlF&MinError=0.005&cRlF&TreeTimePress=100&cRlF&"
    "EdgePenalty=0.1&cRlF&Deep=-1&cRlF&FastDeep=0&cRlF&";

// The finish step has run: the controls of page 1 are enabled again.
inline bool BuildFinished(const TFormZelvanBuild& form) {
    return !form.Building() && form.btnGO->isEnabled();
}

// A fresh directory for one test, made the current one, with the log in it;
// Leave puts back the directory, the tables and the build's stop state.
class TScratchDir {
public:
    explicit TScratchDir(std::string prefix) : prefix_(std::move(prefix)) {}

    const std::filesystem::path& Path() const { return dir_; }

    void Enter() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        LogFilePath = (dir_ / "ZelvanTreeBuild.log").string();
        StopBuild = false;
        ResetBuildFailure();
    }

    void Leave() {
        std::filesystem::current_path(oldCwd_);
        std::filesystem::remove_all(dir_);
        LogFilePath.clear();
        BigData.reset();
        BigDataTest.reset();
        StopBuild = false;
        ResetBuildFailure();
    }

private:
    std::string prefix_;
    std::filesystem::path dir_;
    std::filesystem::path oldCwd_;
};

}  // namespace zelvan::testing
