#pragma once

// A build run in a folder of its own, which is the current directory while
// the test runs, so that the result files go there; its table is the
// cheap-column fixture, its parameters those the test names.

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "app/BuildRun.h"
#include "app/ParamList.h"
#include "data/BigDataUnit.h"
#include "data/DataTestSupport.h"

namespace zelvan::testing {

class BuildRunDirTest : public DataDirTest {
protected:
    // The parameter list the build runs with, as the editor's text.
    virtual std::string ParamsText() const = 0;

    void SetUp() override {
        DataDirTest::SetUp();
        savedDir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        TParamList params;
        params.SetText(ParamsText());
        ApplyParams(params);
        run_.Load.csvPath = WriteFile("t.csv", ReadFile(std::string(ZELVAN_FIXTURES) + "/cheap-column.csv"));
    }
    void TearDown() override {
        std::filesystem::current_path(savedDir_);
        BigData.reset();
        BigDataTest.reset();
        DataDirTest::TearDown();
    }

    TBuildRun run_;
    std::filesystem::path savedDir_;
};

}  // namespace zelvan::testing
