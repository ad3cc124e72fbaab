// The import mode on tables as R, pandas and a spreadsheet write them: the
// files it writes, that build takes them without a warning, and what it
// refuses without writing anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RunDir.h"
#include "TestFiles.h"

namespace zelvan::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Taking the first list by value gives each call a copy of its own to grow, so calls can nest and
// a shared tail such as the build flags below can serve two runs unchanged.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Lines as the program writes them, each ended by CR LF.
std::string CrLf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

// The test copies the fixture to in.csv, appends the options to the import command, compares csv
// and labels with the written files in full, and only looks for the summary lines within standard
// error.
struct TImportCase {
    const char* what;
    const char* table;  // in fixtures/import
    std::vector<std::string> options;
    // The second line is the row of costs, which the source tables do not have: --costs 5,2 gives
    // "5,2,1", one cost for each input and a 1 under the class column.
    std::string csv;
    std::string labels;
    std::vector<std::string> summary;  // lines the summary holds
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be shown as a dump of bytes.
void PrintTo(const TImportCase& c, std::ostream* os) { *os << c.what; }

// A label's place in its section is its code: under [codes colour] the filler "-1" is 0, blue 1
// and red 2, so a missing colour becomes 0 while a missing x becomes the number -1. A letter
// outside ASCII gives one underscore, not one for each byte. The literal is broken before "e (cm)"
// because a hex escape takes every hex digit that follows, and would swallow the e.
const TImportCase kImports[] = {
    {"R's write.csv: row names left out, dotted names, text classes",
     "r-write-csv.csv",
     {},
     CrLf({"Sepal_Length,Sepal_Width,Petal_Length,Species", "1,1,1,1", "5.1,3.5,1.4,0", "4.9,3,1.4,0",
           "7,3.2,4.7,1", "6.4,3.2,4.5,1", "6.3,3.3,6,2", "5.8,2.7,5.1,2"}),
     CrLf({"[classes]", "setosa", "versicolor", "virginica", "[columns]", "Sepal.Length=Sepal_Length",
           "Sepal.Width=Sepal_Width", "Petal.Length=Petal_Length"}),
     {"comma \",\" between fields, \".\" as the decimal mark, 6 rows.",
      "The first column has no name: row names, left out.", "  \"Sepal.Length\" -> Sepal_Length",
      "Costs: 1 for every column (none given; --costs sets them).", "  1 versicolor: 2"}},
    {"R's write.csv with NA filled: a text column gets the filler as one more value",
     "r-write-csv-na.csv",
     {"--missing", "-1"},
     CrLf({"x,colour,y", "1,1,1", "1.5,2,1", "-1,1,0", "2.5,0,1", "-1,2,0"}),
     CrLf({"[classes]", "no", "yes", "[codes colour]", "-1", "blue", "red"}),
     {"2 input columns; text coded 0.. in sorted order: colour (3 values).",
      "Missing input values written as -1: 3 (x 2, colour 1)."}},
    {"R's write.csv2: semicolons, decimal commas, whole classes kept, costs listed",
     "r-write-csv2.csv",
     {"--missing", "0", "--costs", "5,2"},
     CrLf({"weight,height,group", "5,2,1", "72.5,180,1", "0,165.25,2", "80,175,1", "55.75,160,2"}),
     "",
     {"semicolon \";\" between fields, \",\" as the decimal mark, 4 rows.", "Costs: weight=5, height=2.",
      "Class column group, its own numbers, rows of each class:", "  2: 2"}},
    {"pandas' to_csv: an unnamed index, NaN as empty, quoted text, booleans, costs by name",
     "pandas-to-csv.csv",
     {"--missing", "-1", "--costs", "costs.txt"},
     CrLf({"sepal_length__cm_,petal_width__cm_,shape,flag,target", "3,10,1,1,1", "5.1,0.2,1,1,0",
           "4.9,-1,0,0,0", "7.0,1.4,1,1,1", "6.4,1.5,0,0,1", "6.3,2.5,0,1,2", "5.8,1.9,1,0,2"}),
     CrLf({"[columns]", "sepal length (cm)=sepal_length__cm_", "petal width (cm)=petal_width__cm_",
           "[codes shape]", "long", "round, small", "[codes flag]", "False", "True"}),
     {"Costs: sepal_length__cm_=3, petal_width__cm_=10, shape=1, flag=1.",
      "No cost given, so 1: shape, flag."}},
    {"a spreadsheet: byte order mark, semicolons, quotes, UTF-8 and reserved names, the class named",
     "spreadsheet.csv",
     {"--class", "Grade"},
     CrLf({"Name,Gr__e__cm_,Note__extra,End_,Grade", "1,1,1,1,1", "0,172.5,0,1,0", "1,181,1,2,1",
           "2,165.25,2,3,0", "3,190,1,4,2"}),
     CrLf({"[classes]", "A", "B", "C", "[columns]",
           "Gr\xc3\xb6\xc3\x9f"
           "e (cm)=Gr__e__cm_",
           "Note; extra=Note__extra", "End=End_", "[codes Name]", "Anna", "Boris", "Clara", "Dmitri",
           "[codes Note__extra]", "said \"hi\"", "x", "y"}),
     {"  \"End\" -> End_",
      "Class column Grade, text coded 0.. in sorted order, rows of each class:", "  0 A: 2"}},
    {"labels that need escapes, and lines shorter than the program's reader takes",
     "odd-labels.csv",
     {},
     CrLf({"a,cls", "  1,1", "  1,0", "  2,1", "  3,2"}),
     CrLf({"[classes]", "\\[x]", "back\\\\slash", "two\\nlines"}),
     {"  0 [x]: 1"}},
};

class ImportTable : public ::testing::TestWithParam<TImportCase> {};

// The files come out as expected, and build grows a tree from them without
// a single warning on standard error.
TEST_P(ImportTable, WritesTheProgramsFormat) {
    const TImportCase& c = GetParam();
    TRunDir dir;
    PutFile(dir.Work() / "in.csv", Fixture(std::string("import/") + c.table));
    // Written for every case, though only the pandas case names it in its options.
    PutFile(dir.Work() / "costs.txt", Fixture("import/pandas-costs.txt"));
    std::vector<std::string> args{"import", "in.csv", "out.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const TRunResult run = dir.Run(args);

    // Stops the case here, since without a successful import there are no files worth comparing or
    // building from.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The summary and the closing line go to standard error, so standard output has to stay empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir.Work() / "out.csv"), c.csv);
    EXPECT_EQ(ReadFile(dir.Work() / "out.labels"), c.labels);
    // The added line end fixes where a match stops, so "  2: 2" is not satisfied by "  2: 20". The
    // start is left free: an expected line may be the tail of a longer one.
    for (const std::string& line : c.summary)
        EXPECT_TRUE(Contains(run.err, line + "\n")) << line << "\n" << run.err;
    // Must be the last thing printed, and shows that the labels file takes its name from the
    // output table.
    EXPECT_TRUE(run.err.ends_with("Wrote out.csv and out.labels.\n")) << run.err;

    // Run in the same directory, where out.labels lies beside out.csv, and without settings, so
    // that the tables written are the only input that differs between cases.
    const TRunResult build = dir.Run({"build", "out.csv", "--no-settings"});
    EXPECT_EQ(build.exitCode, 0);
    EXPECT_EQ(build.err, "");
    EXPECT_TRUE(fs::exists(dir.Work() / "TreeResult.pas"));
}

// No name generator is given, because the descriptions hold blanks and punctuation that test names
// may not have. Cases are therefore known by index, and one inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Tables, ImportTable, ::testing::ValuesIn(kImports));

struct TRefusal {
    const char* what;
    // The text of the table itself, not a fixture name as in TImportCase.
    std::string table;
    std::vector<std::string> options;
    // 2 where an option is wrong by itself, 1 where it or the table fails once the two meet:
    // --decimal x gives 2, but --decimal , gives 1, as it clashes with the commas of this table.
    int status;
    // Matched as one piece, so a message of several lines also fixes their order.
    std::string message;  // what standard error holds
};

void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.what; }

std::string ManyClasses() {
    std::string table = "a,cls\n";
    for (int i = 0; i < 300; ++i) table += std::to_string(i) + ",c" + std::to_string(i) + "\n";
    return table;
}

const TRefusal kRefusals[] = {
    {"missing values without --missing, each column with its count and first line",
     Fixture("import/r-write-csv-na.csv"),
     {},
     1,
     "ZelvanTreeBuild import: in.csv: missing values (empty, NA, ?, NaN); --missing VALUE fills them:\n"
     "  \"x\": 2, the first on line 3\n  \"colour\": 1, the first on line 4\n"},
    {"a missing class, even with --missing",
     "a,cls\n1,x\n2,NA\n3,y\n4,\n",
     {"--missing", "0"},
     1,
     "in.csv: the class column \"cls\" has 2 missing values, the first on line 3: every row needs its "
     "class\n"},
    {"infinite values and those beyond single precision",
     "a,b,cls\nInf,1,x\n1,1e39,y\n-inf,2,x\n",
     {},
     1,
     "infinite values, or beyond single precision (3.4E38):\n  \"a\": 2, the first on line 2\n"
     "  \"b\": 1, the first on line 3\n"},
    {"a row of another width",
     "a,b,cls\n1,2,x\n1,2\n",
     {},
     1,
     "in.csv, line 3: 2 fields, the header has 3\n"},
    {"a quote never closed",
     "a,cls\n1,x\n2,\"y\n3,z\n",
     {},
     1,
     "in.csv, line 3: a quoted field is never closed\n"},
    {"more than 256 classes",
     ManyClasses(),
     {},
     1,
     "in.csv, line 258: the class column \"cls\" holds more than 256 different values"},
    {"a single example", "a,cls\n1,x\n", {}, 1, "a table needs two rows at least; in.csv has 1\n"},
    {"no input column", "\"\",cls\n1,x\n2,y\n", {}, 1, "in.csv has no column besides the class column\n"},
    {"a class column the table lacks",
     "a,cls\n1,x\n2,y\n",
     {"--class", "Cls"},
     1,
     "--class: no column \"Cls\"; the columns are \"a\", \"cls\"\n"},
    {"too few costs",
     "a,b,cls\n1,2,x\n2,3,y\n",
     {"--costs", "4"},
     1,
     "--costs gives 1 costs for 2 input columns: a, b\n"},
    {"a cost for a column the table lacks",
     "a,b,cls\n1,2,x\n2,3,y\n",
     {"--costs", "costs.txt"},
     1,
     "--costs: no input column \"sepal length (cm)\"\n"},
    {"the table written over the table read",
     "a,cls\n1,x\n2,y\n",
     {"--output-is-input"},
     1,
     "in.csv is the table read; the converted table needs a name of its own\n"},
    {"a separator no table uses",
     "a,cls\n1,x\n2,y\n",
     {"--sep", "|"},
     2,
     "ZelvanTreeBuild import: --sep takes comma, semicolon or tab (or \",\", \";\"), not \"|\"\n"
     "Try 'ZelvanTreeBuild import --help'.\n"},
    {"a decimal mark that is none",
     "a,cls\n1,x\n2,y\n",
     {"--decimal", "x"},
     2,
     "--decimal takes \".\" or \",\", not \"x\""},
    {"the comma as both separator and decimal mark",
     "a,cls\n1,x\n2,y\n",
     {"--decimal", ","},
     1,
     "the decimal mark \",\" cannot be the separator too"},
    {"a cost out of range",
     "a,cls\n1,x\n2,y\n",
     {"--costs", "0"},
     2,
     "--costs: a cost is a whole number from 1 to 1000, not \"0\""},
    {"a costs file that cannot be read",
     "a,cls\n1,x\n2,y\n",
     {"--costs", "none.txt"},
     2,
     "--costs: cannot read none.txt"},
    {"a costs file with a bad line",
     "a,cls\n1,x\n2,y\n",
     {"--costs", "bad-costs.txt"},
     2,
     "--costs bad-costs.txt, line 2: name=cost with a whole cost from 1 to 1000, not \"b=2.5\""},
    {"a filler that is no number",
     "a,cls\n1,x\n2,y\n",
     {"--missing", "NA"},
     2,
     "--missing takes a number, with \".\" as the point, not \"NA\""},
    {"a flag of the build", "a,cls\n1,x\n2,y\n", {"--seed", "1"}, 2, "import: unknown flag \"--seed\""},
};

class ImportRefusal : public ::testing::TestWithParam<TRefusal> {};

// The status and the message, and nothing written: a table already under
// the name written stays as it was.
TEST_P(ImportRefusal, SaysWhyAndWritesNothing) {
    const TRefusal& c = GetParam();
    TRunDir dir;
    PutFile(dir.Work() / "in.csv", c.table);
    // An earlier result under the output name, so that a run which empties or replaces the file
    // before it refuses is caught below.
    PutFile(dir.Work() / "out.csv", "earlier\r\n");
    PutFile(dir.Work() / "costs.txt", Fixture("import/pandas-costs.txt"));
    PutFile(dir.Work() / "bad-costs.txt", "a=1\nb=2.5\n");
    std::vector<std::string> args{"import", "in.csv", "out.csv"};
    for (const std::string& option : c.options) {
        // A marker for this test, not an option of the program: it replaces the whole command,
        // dropping options already added. The output is spelled ./in.csv, so comparing the two
        // names as text would not reveal that they are one file.
        if (option == "--output-is-input")
            args = {"import", "in.csv", "./in.csv"};
        else
            args.push_back(option);
    }
    const TRunResult run = dir.Run(args);

    // Expectations rather than assertions, so that a wrong status still lets the files be checked.
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir.Work() / "out.csv"), "earlier\r\n");
    EXPECT_EQ(ReadFile(dir.Work() / "in.csv"), c.table);
    EXPECT_FALSE(fs::exists(dir.Work() / "out.labels"));
    // The name the labels would get if the table were written over itself.
    EXPECT_FALSE(fs::exists(dir.Work() / "in.labels"));
}

INSTANTIATE_TEST_SUITE_P(Tables, ImportRefusal, ::testing::ValuesIn(kRefusals));

// R's write.csv(iris) imported grows the tree of the program's own iris
// table, the columns under their new names.
TEST(ImportMode, RTableGrowsTheTreeOfTheSameTable) {
    TRunDir dir;
    // Two steps up from the fixtures directory. A trailing slash in ZELVAN_FIXTURES would use up
    // the first step and lead to another folder.
    const fs::path examples = fs::path(ZELVAN_FIXTURES).parent_path().parent_path() / "examples";
    PutFile(dir.Work() / "iris-r.csv", ReadFile(examples / "iris-r.csv"));
    PutFile(dir.Work() / "iris.csv", ReadFile(examples / "iris.csv"));
    // The costs are given here because they weigh on the choice of splits: with others than those
    // in iris.csv the two trees could differ.
    ASSERT_EQ(dir.Run({"import", "iris-r.csv", "imported.csv", "--costs", "2,2,10,10"}).exitCode, 0);
    // Ends with --output-dir so that each run can append its own folder as the value. Nothing may
    // be added between them, and with one shared folder the second TreeResult.pas would replace
    // the first.
    const std::vector<std::string> build{"--no-settings", "--param", "FastDeep=-1", "--output-dir"};
    const TRunResult own = dir.Run(Joined(Joined({"build", "iris.csv"}, build), {"own"}));
    const TRunResult imported = dir.Run(Joined(Joined({"build", "imported.csv"}, build), {"imported"}));
    ASSERT_EQ(own.exitCode, 0);
    ASSERT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.err, "");
    std::string pas = ReadFile(dir.Work() / "imported" / "TreeResult.pas");
    // Turns the imported column names into those of iris.csv. Searching again from the same
    // position ends, since the search minds case and the lower-case text put in no longer matches.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"Sepal_Length", "sepal_length"},
                                                          {"Sepal_Width", "sepal_width"},
                                                          {"Petal_Length", "petal_length"},
                                                          {"Petal_Width", "petal_width"}})
        for (std::size_t at = pas.find(from); at != std::string::npos; at = pas.find(from, at))
            pas.replace(at, from.size(), to);
    // With the names made equal, the rest must agree byte for byte, thresholds and layout
    // included.
    EXPECT_EQ(pas, ReadFile(dir.Work() / "own" / "TreeResult.pas"));
}

TEST(ImportMode, HelpAndUsage) {
    TRunDir dir;
    const TRunResult help = dir.Run({"import", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: ZelvanTreeBuild import IN.csv OUT.csv [options]\n")) << help.out;
    for (const char* flag :
         {"--sep SEP", "--decimal MARK", "--class NAME", "--costs LIST|FILE", "--missing VALUE"})
        EXPECT_TRUE(Contains(help.out, flag)) << flag;
    EXPECT_TRUE(Contains(dir.Run({"--help"}).out, "ZelvanTreeBuild import IN.csv OUT.csv"));

    // No in.csv exists in this directory, so the message also shows that the names are counted
    // before the table is opened.
    const TRunResult one = dir.Run({"import", "in.csv"});
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_TRUE(
        one.err.starts_with("ZelvanTreeBuild import: import takes the table read and the table written"))
        << one.err;
}

}  // namespace
}  // namespace zelvan::testing
