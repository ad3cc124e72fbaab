// The exported tree of a regression split is real Pascal: Free Pascal
// compiles it as the body of a function of the columns, and the program
// answers as the tree does.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "base/NumberText.h"
#include "export/PascalExport.h"
#include "regression/MLR_cache.h"
#include "tree/TreeEvaluation.h"
#include "tree/TreeTestSupport.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::PutFile;
using testing::ReadFile;

class RegressionPascalTest : public testing::TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        MLRCacheSets.clear();
        dir_ = fs::temp_directory_path() / ("zelvan-fpc-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        MLRCacheSets.clear();
        TreeTest::TearDown();
    }

    // Runs a shell command in the test's directory; its exit status.
    int Shell(const std::string& command) const {
        const int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(RegressionPascalTest, ExportCompilesAndAnswersAsTheTree) {
    // Class 1 where a + b + c > 1.5, on a grid of thirds and quarters whose
    // sums never come near the boundary by less than 1/24.
    std::vector<std::vector<float>> rows;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 4; ++k) {
                const float a = i / 3.0f, b = j / 4.0f, c = (k + 0.5f) / 4.0f;
                rows.push_back({a, b, c, a + b + c > 1.5f ? 1.0f : 0.0f});
            }
    MakeTable({"a", "b", "c"}, rows);
    MLR_use = 1;
    FastDeep = 1000;
    AbsMinTreeRecords = 2;
    StartRoot();
    DoNode(0);
    ASSERT_TRUE(Derevo[0].Column.UseMLR) << Derevo[0].Pravilo;

    const std::string body = ExportPas(0);
    std::string program =
        "program TreeCheck;\r\n{$mode delphi}\r\n"
        "function Tree(a, b, c: Double): Integer;\r\nbegin\r\n" +
        body +
        "\r\nend;\r\n\r\nvar a, b, c: Double;\r\nbegin\r\n"
        "  while not eof do begin readln(a, b, c); writeln(Tree(a, b, c)); end;\r\nend.\r\n";
    PutFile(dir_ / "treecheck.pas", program);
    std::string input;
    for (const std::vector<float>& row : rows) {
        input += FormatGeneral(row[0], 17) + " " + FormatGeneral(row[1], 17) + " " +
                 FormatGeneral(row[2], 17) + "\n";
    }
    PutFile(dir_ / "rows.txt", input);

    ASSERT_EQ(Shell("fpc -v0 treecheck.pas > fpc.txt 2>&1"), 0) << ReadFile(dir_ / "fpc.txt") << "\n" << body;
    ASSERT_EQ(Shell("./treecheck < rows.txt > answers.txt"), 0);

    std::istringstream answers(ReadFile(dir_ / "answers.txt"));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int answer = -1;
        ASSERT_TRUE(answers >> answer) << r;
        EXPECT_EQ(answer, GetFromColumn(BigData->MainArr[r], 0)) << "row " << r;
    }
}

}  // namespace
}  // namespace zelvan
