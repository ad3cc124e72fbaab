/*
 * Turns the command line of the window-free modes into a TModeOptions and writes the help of each
 * mode. Both jobs are driven by one table of flag rows: a row holds the name, the modes it belongs
 * to, its help text and a function that stores its value. ParseModeArguments looks first for a
 * help request, then walks the arguments once, finding a row for each flag and running its
 * function, and last checks the table names and the flags that must or must not meet. The small
 * converters at the top check one value each and throw EUsageError with the text they refuse, so
 * parsing stops at the first wrong value. CommandMode has to name a mode before ParseModeArguments
 * is called.
 */
#include "app/ModeOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "app/AppSettings.h"
#include "base/NumberText.h"
#include "base/Utf16.h"
#include "data/BigDataUnit.h"
#include "data/UsualCsv.h"
#include "tree/BuildParams.h"
#include "tree/CrossValidation.h"

namespace zelvan {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The comma is put before a key and only once the string holds something, so the list neither
// starts nor ends with one. It serves the help of --param and the messages about unknown keys,
// which therefore follow the parameter table by themselves.
std::string KeyList() {
    std::string keys;
    for (const TBuildParam& param : BuildParamTable)
        keys += (keys.empty() ? "" : ", ") + std::string(param.Key);
    return keys;
}

// Both bounds are allowed values. The message is made from the same bounds as the test, so the two
// cannot drift apart: with 0 and 99 for --test-share, 99 passes and 100 is refused with "from 0 to
// 99".
std::int32_t WholeNumber(std::string_view flag, std::string_view text, std::int32_t min, std::int32_t max) {
    const std::optional<std::int32_t> value = ParseInt(text);
    if (!value || *value < min || *value > max)
        throw EUsageError(std::string(flag) + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not " + Quoted(text));
    return *value;
}

// A seed may use all 64 bits, which the 32-bit WholeNumber cannot hold.
std::uint64_t Seed(std::string_view text) {
    std::uint64_t value = 0;
    // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-5"
    // all fail. It stops at the first character that is no digit without reporting an error, hence
    // the comparison of the end below: "12x" reads 12 but ends one character early and is refused.
    // 2^64 sets the error for a result out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EUsageError("--seed takes a whole number from 0 to " +
                          std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " +
                          Quoted(text));
    return value;
}

// BudgetFromText alone decides what counts as a budget; this function only turns its empty result
// into a usage error and passes an accepted number on unchanged. Measure and Lambda work the same
// way with their own readers.
double Budget(std::string_view text) {
    const std::optional<double> budget = BudgetFromText(text);
    if (!budget)
        throw EUsageError("--budget takes a number from 0 up, with \".\" as the point, not " + Quoted(text));
    return *budget;
}

TMeasure Measure(std::string_view text) {
    const std::optional<TMeasure> measure = MeasureFromName(text);
    if (!measure)
        throw EUsageError("--measure takes accuracy, balanced, worst-twice or cost, not " + Quoted(text));
    return *measure;
}

// The allowed values have a gap between 0 and kMinFolds, so WholeNumber with its single range
// would not do. With folds from 2 to 20, as the help gives them, 0 and 2 pass while 1 and 21 are
// refused.
std::int32_t Folds(std::string_view text) {
    const std::optional<std::int32_t> folds = ParseInt(text);
    if (!folds || !FoldsAllowed(*folds))
        throw EUsageError("--folds takes 0 (off) or a whole number from " + std::to_string(kMinFolds) +
                          " to " + std::to_string(kMaxFolds) + ", not " + Quoted(text));
    return *folds;
}

// The words must match exactly, capitals included. A new goal needs its word here, in the message
// and in the help of --objective, none of which is derived from the others.
TFactoryGoal Objective(std::string_view text) {
    if (text == "error") return TFactoryGoal::TestError;
    if (text == "budget") return TFactoryGoal::BudgetError;
    if (text == "cost") return TFactoryGoal::ErrorPlusCost;
    if (text == "total") return TFactoryGoal::TotalCost;
    throw EUsageError("--objective takes error, budget, cost or total, not " + Quoted(text));
}

double Lambda(std::string_view text) {
    const std::optional<double> lambda = LambdaFromText(text);
    if (!lambda)
        throw EUsageError("--lambda takes a number from 0 up, with \".\" as the point, not " + Quoted(text));
    return *lambda;
}

// Cuts the text at every comma and keeps empty items: "a,,b" gives "a", "" and "b", "c," gives "c"
// and "", and an empty text gives one empty item, so the result is never an empty list. The
// callers decide what an empty item means. The items are views into the text, which has to outlive
// them.
std::vector<std::string_view> CommaList(std::string_view text) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // After a trailing comma the start equals the length of the text, which substr still
        // accepts and answers with an empty view.
        items.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// "pas" is accepted but sets nothing, since TExports has no field for the file that is written in
// any case. So "--export pas" yields a value with all three fields false, which differs from
// leaving the flag out: then the optional in TModeOptions stays empty. Repeated items do no harm.
TExports Exports(std::string_view text) {
    TExports exports;
    for (const std::string_view item : CommaList(text)) {
        if (item == "c")
            exports.C = true;
        else if (item == "py")
            exports.Python = true;
        else if (item == "json")
            exports.Json = true;
        else if (item != "pas")
            throw EUsageError("--export takes a comma-separated list of pas, c, py and json, not " +
                              Quoted(text));
    }
    return exports;
}

// Each key is stored in the parameter table's spelling, whatever letter case was typed, in the
// order given and with repeats kept. Items are not trimmed here. The message quotes the one item
// that failed, where Exports quotes its whole list.
std::vector<std::string> VariedKeys(std::string_view text) {
    std::vector<std::string> keys;
    for (const std::string_view item : CommaList(text)) {
        const std::optional<std::string_view> key = ParamKey(item);
        if (!key)
            throw EUsageError("--vary takes a comma-separated list of parameter keys (" + KeyList() +
                              "), not " + Quoted(item));
        keys.emplace_back(*key);
    }
    return keys;
}

// The words exist beside the characters because a shell takes a bare semicolon as the end of the
// command and a tab is awkward to type.
char Separator(std::string_view text) {
    if (text == "," || text == "comma") return ',';
    if (text == ";" || text == "semicolon") return ';';
    if (text == "\t" || text == "tab") return '\t';
    throw EUsageError("--sep takes comma, semicolon or tab (or \",\", \";\"), not " + Quoted(text));
}

// The whole text is compared, not its first character, so an empty text or ".," is refused and
// text[0] is read only when the text has exactly one character.
char DecimalMark(std::string_view text) {
    if (text == "." || text == ",") return text[0];
    throw EUsageError("--decimal takes \".\" or \",\", not " + Quoted(text));
}

// A list of costs, or else the name of a file of name=cost lines.
void Costs(TModeOptions& options, const std::string& text) {
    std::vector<std::int32_t> costs;
    // The items are judged from left to right, and the first one that is no whole number makes the
    // entire text a file name. "3,x" is therefore a file, while "0,x" is refused at its 0 before
    // the x is seen. Blanks around a number are dropped, so "1, 2" is a list.
    for (const std::string_view item : CommaList(text)) {
        const std::optional<std::int32_t> cost = ParseInt(TrimBlanks(item));
        if (!cost) {
            // The text is stored whole, commas included, and the costs collected so far are
            // dropped; Import.CostList is left untouched.
            options.CostsFile = text;
            return;
        }
        if (*cost < 1 || *cost > kMaxColumnCost)
            throw EUsageError("--costs: a cost is a whole number from 1 to " +
                              std::to_string(kMaxColumnCost) + ", not " + Quoted(item));
        costs.push_back(*cost);
    }
    // Reached only when every item was a number in range, so no partly checked list gets into the
    // options.
    options.Import.CostList = costs;
}

// The number is parsed only to test it; what is returned is the text without its outer blanks, so
// " 1.50 " becomes "1.50" and keeps its last digit.
std::string MissingFiller(const std::string& text) {
    double value = 0;
    // The order matters: a text that itself means a missing value is turned away first, as filling
    // gaps with it would leave them missing, and the finite test looks at the number only after
    // parsing has set it.
    if (IsMissingText(text) || !ParseUsualNumber(text, '.', value) || !std::isfinite(value))
        throw EUsageError("--missing takes a number, with \".\" as the point, not " + Quoted(text));
    return std::string(TrimBlanks(text));
}

// Applies of flags that have a row for each of their modes.
void SetJson(TModeOptions& options, const std::string&) { options.Json = true; }
void SetSeparator(TModeOptions& options, const std::string& value) {
    // Predict uses this setter too, although the field belongs to the import; ParseModeArguments
    // copies Import.Csv into the predict request once all flags are read.
    options.Import.Csv.Separator = Separator(value);
}

// The modes a flag belongs to.
using TModeSet = unsigned;
// Gives each mode its own bit from its place in the enum: Build 1, Factory 2, Import 4, Predict 8.
// The sets below are joined with |, so kBuildModes is 3 and kUsualTables is 12, and a flag belongs
// to a mode when the & of the two is not 0.
constexpr TModeSet ModeBit(TMode mode) { return 1u << static_cast<unsigned>(mode); }
constexpr TModeSet kBuildModes = ModeBit(TMode::Build) | ModeBit(TMode::Factory);
constexpr TModeSet kBuildOnly = ModeBit(TMode::Build);
constexpr TModeSet kFactoryOnly = ModeBit(TMode::Factory);
constexpr TModeSet kImportOnly = ModeBit(TMode::Import);
constexpr TModeSet kPredictOnly = ModeBit(TMode::Predict);
// The modes that read a table as the usual tools write it.
constexpr TModeSet kUsualTables = kImportOnly | kPredictOnly;

// Where --help lists a flag: the build modes' shared sections, or the list
// of a mode's own flags (the factory's before the shared ones).
enum class THelpSection { Own, Parameters, Table, Outputs, Console };

// A flag, the modes it belongs to, its line in their --help and what it
// does with its value. A flag whose help differs between modes has a row
// for each.
struct TFlag {
    // The full name with its dashes, as FindFlag compares it. Two rows may share a name only if
    // their mode sets do not overlap, as the three rows of --json and the two of --sep do, because
    // the search stops at the first match.
    std::string_view Name;
    // What --help shows for the value after the name; empty for a switch.
    std::string_view Value;
    TModeSet Modes;
    // Must be a section that the mode's help really prints. The build's help prints the four
    // shared sections and not Own; the import's and predict's print Own alone; the factory's
    // prints all five. A row in the wrong section would still be parsed but be missing from the
    // help.
    THelpSection Section;
    // The help's text beside the name, "\n" between its lines.
    std::string Help;
    // Runs once for each time the flag is given, in command-line order. A function that assigns
    // therefore keeps the last value, while --param adds a row each time. A switch gets an empty
    // string. Converters called inside throw EUsageError straight through to the caller of
    // ParseModeArguments.
    std::function<void(TModeOptions&, const std::string& value)> Apply;

    // The help's placeholder also steers the parser: a row with an empty Value never consumes the
    // next argument and refuses "--flag=value".
    bool TakesValue() const { return !Value.empty(); }
};

// The rows in the order --help lists them.
const std::vector<TFlag>& Flags() {
    using S = THelpSection;
    // Built on the first call and kept until the program ends, so the pointers that FindFlag hands
    // out stay valid. Every later call returns the same rows.
    static const std::vector<TFlag> flags = {
        {"--param", "KEY=VALUE", kBuildModes, S::Parameters,
         "a build parameter; repeatable. Keys (any letter case):\n" + KeyList(),
         [](TModeOptions& o, const std::string& v) { o.Params.push_back(CheckedParamRow(v, "--param")); }},
        {"--params", "FILE", kBuildModes, S::Parameters, "KEY=VALUE lines, the text of the parameter editor",
         [](TModeOptions& o, const std::string& v) { o.ParamsFile = v; }},
        {"--no-settings", "", kBuildModes, S::Parameters,
         "ignore ZelvanTreeBuild.ini (this mode never writes it)",
         [](TModeOptions& o, const std::string&) { o.NoSettings = true; }},
        {"--budget", "B", kBuildModes, S::Parameters,
         "write the best tree (by --measure) of the grown tree's\n"
         "pruning sequence whose mean evaluation cost per row (on\n"
         "the test rows, else the training rows) is at most B; below\n"
         "every split, the tree of no split (the majority class);\n"
         "0: no budget",
         [](TModeOptions& o, const std::string& v) { o.Budget = Budget(v); }},
        {"--measure", "M", kBuildModes, S::Parameters,
         "what the budget and the factory judge trees by:\n"
         "worst-twice  the mean class hit rate, the worst class\n"
         "             counted twice (the default, and the\n"
         "             result's first line)\n"
         "accuracy     the share of rows right\n"
         "balanced     the mean class hit rate\n"
         "cost         the mean misclassification cost per row\n"
         "             by --class-costs (lower is better); with\n"
         "             no budget, the tree of least total cost",
         [](TModeOptions& o, const std::string& v) { o.Measure = Measure(v); }},
        {"--folds", "K", kBuildModes, S::Parameters,
         "choose the tree of the pruning sequence by K-fold\n"
         "cross-validation on the training rows (2 to 20; 0 off):\n"
         "the best mean figure over the folds, within --budget\n"
         "by the folds' mean cost; the folds are stratified and\n"
         "drawn from --seed. The factory then judges every\n"
         "attempt by it and needs no test rows",
         [](TModeOptions& o, const std::string& v) { o.Folds = Folds(v); }},
        {"--one-se", "", kBuildModes, S::Parameters,
         "with folds, the cheapest tree within one standard\n"
         "error of the best",
         [](TModeOptions& o, const std::string&) { o.OneSe = true; }},
        {"--class-costs", "FILE", kBuildModes, S::Parameters,
         "what answering each class costs: one line per true\n"
         "class (0 up), one number per class answered; the\n"
         "leaves answer and the pruning cuts by it (default:\n"
         "the settings' ClassCosts)",
         [](TModeOptions& o, const std::string& v) { o.ClassCostsFile = v; }},
        {"--cost-once", "", kBuildModes, S::Parameters,
         "a column read higher on a row's path costs nothing when\n"
         "read again (the parameter CostOncePerPath=1)",
         [](TModeOptions& o, const std::string&) {
             // Takes its place among the --param rows in the order given. It does not pass through
             // CheckedParamRow, so the key has to be written here exactly as the parameter table
             // spells it.
             o.Params.push_back({"CostOncePerPath", "1"});
         }},
        {"--test-share", "PCT", kBuildModes, S::Table, "hold back PCT % of the rows as test rows (0 to 99)",
         [](TModeOptions& o, const std::string& v) { o.TestShare = WholeNumber("--test-share", v, 0, 99); }},
        {"--seed", "N", kBuildModes, S::Table,
         "draw the test rows from seed N (0 to 2^64-1): the same\n"
         "split on every machine; without it, from the clock",
         [](TModeOptions& o, const std::string& v) { o.Seed = Seed(v); }},
        {"--test-table", "FILE", kBuildModes, S::Table,
         "the test rows are the examples of FILE, a CSV with the\n"
         "table's columns, names and costs; no share is held back",
         [](TModeOptions& o, const std::string& v) { o.TestTable = v; }},
        {"--dat", "", kBuildModes, S::Table, "read the rows from the binary twin FILE.dat",
         [](TModeOptions& o, const std::string&) { o.Dat = true; }},
        {"--cached", "", kBuildModes, S::Table, "use and update the split-result cache FILE.cache",
         [](TModeOptions& o, const std::string&) { o.Cached = true; }},
        {"--output-dir", "DIR", kBuildModes, S::Outputs,
         "folder for the result files (default: the current one;\n"
         "made when missing); builds sharing it take turns at\n"
         "writing, by its TreeResult.lock",
         [](TModeOptions& o, const std::string& v) { o.OutputDir = v; }},
        {"--export", "LIST", kBuildModes, S::Outputs,
         "comma-separated: pas, c, py, json. TreeResult.pas is\n"
         "always written; c, py and json add TreeResult.c,\n"
         "TreeResult.py and TreeResult.json (the tree as data)",
         [](TModeOptions& o, const std::string& v) { o.Exports = Exports(v); }},
        {"--report", "", kBuildModes, S::Outputs, "also write TreeResult.report.txt (needs test rows)",
         [](TModeOptions& o, const std::string&) { o.Report = true; }},
        {"--json", "", kBuildOnly, S::Outputs,
         "print one JSON object instead of the Pascal text: the\n"
         "table, the parameters, the tree's size, training and\n"
         "test accuracy, the worst class, the mean evaluation\n"
         "cost, the confusion matrix, the pruning sequence's\n"
         "accuracy and cost per tree (with --folds also its\n"
         "cross-validated figure, standard error and cost),\n"
         "whether the node store ran out, time, peak memory,\n"
         "files",
         SetJson},
        {"--log-level", "N", kBuildModes, S::Console,
         "log lines of level N and above go to stderr (0 to 5;\n"
         "default 4: warnings and errors)",
         [](TModeOptions& o, const std::string& v) { o.LogLevel = WholeNumber("--log-level", v, 0, 5); }},
        {"--quiet", "", kBuildModes, S::Console, "only errors on stderr, no progress line",
         [](TModeOptions& o, const std::string&) { o.Quiet = true; }},
        {"--attempts", "N", kFactoryOnly, S::Own, "number of builds (0 to 1000000)",
         [](TModeOptions& o, const std::string& v) {
             // 0 is a valid count and differs from leaving the flag out, which ParseModeArguments
             // refuses. The upper bound is also written in this row's help and in that refusal, so
             // a change has to reach all three.
             o.Attempts = WholeNumber("--attempts", v, 0, 1000000);
         }},
        {"--vary", "KEYS", kFactoryOnly, S::Own,
         "comma-separated keys the factory varies, any parameter\n"
         "key (default: the settings' list, or AbsMinTreeRecords,\n"
         "MinError, TreeTimePress, EdgePenalty, FastDeep,\n"
         "MinTreeRatio, MLR_use, MLR_min_coll, MLR_level); a list\n"
         "without a CostOncePerPath row gets CostOncePerPath=0\n"
         "to vary",
         [](TModeOptions& o, const std::string& v) { o.Vary = VariedKeys(v); }},
        {"--objective", "GOAL", kFactoryOnly, S::Own,
         "what the factory minimises (default: the settings'):\n"
         "error   the error on the test rows;\n"
         "budget  the error of the tree written within --budget B,\n"
         "        which must be above 0;\n"
         "cost    the error + L x the mean evaluation cost per\n"
         "        test row;\n"
         "total   the mean misclassification cost (--class-costs)\n"
         "        + the mean evaluation cost per test row",
         [](TModeOptions& o, const std::string& v) { o.Objective = Objective(v); }},
        {"--lambda", "L", kFactoryOnly, S::Own, "the price L of cost for --objective cost (0 up)",
         [](TModeOptions& o, const std::string& v) { o.Lambda = Lambda(v); }},
        {"--params-out", "FILE", kFactoryOnly, S::Own, "write the best list there, for build --params FILE",
         [](TModeOptions& o, const std::string& v) { o.ParamsOut = v; }},
        {"--json", "", kFactoryOnly, S::Own,
         "print one JSON line per attempt (its parameters, test\n"
         "error, test cost, objective and figures; with --folds\n"
         "cv_error and cv_cost in place of the test's), then\n"
         "one with the best list",
         SetJson},
        {"--output", "FILE", kPredictOnly, S::Own,
         "write the lines to FILE (replaced only when complete;\n"
         "default: standard output)",
         [](TModeOptions& o, const std::string& v) { o.Predict.Output = v; }},
        {"--proba", "", kPredictOnly, S::Own,
         "add the probability of each class: the training rows\n"
         "of each class in the row's leaf over all its rows",
         [](TModeOptions& o, const std::string&) { o.Predict.Proba = true; }},
        {"--json", "", kPredictOnly, S::Own,
         "print the figures as one JSON object on standard\n"
         "output (needs --output)",
         SetJson},
        {"--sep", "SEP", kImportOnly, S::Own,
         "the separator: comma, semicolon or tab (or \",\", \";\";\n"
         "default: the one the header line holds most often)",
         SetSeparator},
        {"--sep", "SEP", kPredictOnly, S::Own,
         "the separator: \",\", \";\" or tab (default: the one\n"
         "the header line holds most often)",
         SetSeparator},
        {"--decimal", "MARK", kUsualTables, S::Own,
         "the decimal mark, \".\" or \",\" (default: \".\" after\n"
         "commas, else the one the numbers use)",
         [](TModeOptions& o, const std::string& v) { o.Import.Csv.Decimal = DecimalMark(v); }},
        {"--class", "NAME", kImportOnly, S::Own,
         "the class column (default: the last). Whole numbers\n"
         "0..255 stay as they are; other classes become\n"
         "0..K-1 in sorted order, their names in OUT.labels",
         [](TModeOptions& o, const std::string& v) { o.Import.ClassColumn = v; }},
        {"--costs", "LIST|FILE", kImportOnly, S::Own,
         "the input columns' costs, whole numbers 1 to 1000: a\n"
         "comma-separated list in the table's column order, or\n"
         "a file of name=cost lines (columns not named cost 1).\n"
         "Default: 1 for every column",
         Costs},
        {"--missing", "VALUE", kImportOnly, S::Own,
         "write the number VALUE for a missing input value\n"
         "(empty, NA, ?, NaN); without it they are refused",
         [](TModeOptions& o, const std::string& v) { o.Import.Missing = MissingFiller(v); }},
    };
    return flags;
}

// The mode has to match as well as the name, so a flag of another mode counts as not found: "build
// --attempts 5" ends as an unknown flag. Returns null when no row fits. Names match exactly, with
// no abbreviations.
const TFlag* FindFlag(std::string_view name, TMode mode) {
    for (const TFlag& flag : Flags())
        if (flag.Name == name && (flag.Modes & ModeBit(mode)) != 0) return &flag;
    return nullptr;
}

// The short form is known only here; in the main parsing loop an argument with a single dash
// counts as a table name.
bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// One entry of --help: the name column, then the text, its further lines
// under its first.
std::string HelpEntry(std::string_view shown, std::string_view help) {
    constexpr std::size_t kTextColumn = 22;
    std::string entry = "  " + std::string(shown);
    // Pads the name to the text column and keeps at least one blank when the name is too long for
    // it. "--sep SEP" with its indent has 11 characters and is filled to 22; one that already had
    // 22 would grow to 23, its text then starting one column late.
    entry.resize(std::max(entry.size() + 1, kTextColumn), ' ');
    for (std::size_t start = 0;;) {
        const std::size_t end = help.find('\n', start);
        // On the last line the end is npos, and the count end - start is then larger than what is
        // left; substr cuts it to the rest of the text, so that line needs no case of its own.
        entry += std::string(help.substr(start, end - start)) + "\n";
        if (end == std::string_view::npos) return entry;
        // The indent is added only when another line follows, so an entry ends with its line break
        // and the next one can be appended directly.
        entry.append(kTextColumn, ' ');
        start = end + 1;
    }
}

// The entries of the mode's flags in one section, in the table's order.
std::string FlagsHelp(TMode mode, THelpSection section) {
    std::string text;
    for (const TFlag& flag : Flags())
        if ((flag.Modes & ModeBit(mode)) != 0 && flag.Section == section)
            text += HelpEntry(flag.TakesValue() ? std::string(flag.Name) + " " + std::string(flag.Value)
                                                : std::string(flag.Name),
                              flag.Help);
    return text;
}

// Help has no row in the flag table, because ParseModeArguments looks for it before it reads any
// flag. Its entry is therefore added by hand to the help of every mode.
std::string HelpFlagHelp() { return HelpEntry("-h, --help", "print this text and exit"); }

// The sections that the build and the factory share.
std::string CommonHelp(TMode mode) {
    // The mode is passed down to the filter, so the same headings can hold different rows: --json
    // appears under the outputs for the build, while the factory's row of that name stands in its
    // own list.
    return "Parameters (flags win over the file, the file over the settings):\n" +
           FlagsHelp(mode, THelpSection::Parameters) + "The table:\n" + FlagsHelp(mode, THelpSection::Table) +
           "Outputs:\n" + FlagsHelp(mode, THelpSection::Outputs) + "The console:\n" +
           FlagsHelp(mode, THelpSection::Console) + HelpFlagHelp() +
           "Options not given come from the settings file: the parameter list, the\n"
           "test share, DAT, Cached and the C, Python and JSON exports.\n"
           "On a terminal, a progress line on stderr shows the load, then the training\n"
           "rows classified right so far, and the time.\n";
}

std::string BuildHelp() {
    // Adjacent literals are joined before any + applies, so the + below has a std::string on its
    // right. Two literals with a + between them would not compile, which matters when a line is
    // moved or added here.
    return "Usage: ZelvanTreeBuild build TABLE.csv [options]\n"
           "\n"
           "Builds the tree without a window, writes TreeResult.pas (with numbered\n"
           "backups, as every run) and prints it, or with --json one JSON object.\n"
           "\n" +
           CommonHelp(TMode::Build) +
           "\n"
           "Exit status: 0 every requested file was written; 1 the build or a file\n"
           "failed, or SIGINT/SIGTERM stopped it (nothing is written then); 2 a usage\n"
           "error.\n";
}

std::string FactoryHelp() {
    // Only the flag lists come from the table. The usage line and the prose around them are fixed
    // text, here and in the other help functions, and have to be changed by hand when a required
    // flag or an exit status changes.
    return "Usage: ZelvanTreeBuild factory TABLE.csv --attempts N --test-share PCT [options]\n"
           "\n"
           "Runs the parameter factory without a window: N builds, each judged on the\n"
           "test rows by its objective (its error: one minus the --measure figure),\n"
           "or with --folds K by its K-fold cross-validated figure and cost on the\n"
           "training rows, keeping the best parameter list and mutating it.\n"
           "Every attempt writes the result files as a build does. Prints the best\n"
           "list as KEY=VALUE lines.\n"
           "\n" +
           FlagsHelp(TMode::Factory, THelpSection::Own) + "\n" + CommonHelp(TMode::Factory) +
           "With --seed the test rows and the factory's own draws repeat.\n"
           "\n"
           "Exit status: 0 every attempt wrote its files and the best list was written\n"
           "where asked; 1 a build or a file failed, or SIGINT/SIGTERM stopped it; 2 a\n"
           "usage error.\n";
}

std::string ImportHelp() {
    return "Usage: ZelvanTreeBuild import IN.csv OUT.csv [options]\n"
           "\n"
           "Reads a table as R, pandas or a spreadsheet write it (a header line, any of\n"
           "comma, semicolon or tab between fields, quotes, text values, a UTF-8 byte\n"
           "order mark) and writes it in the program's format, ready for build: names\n"
           "made Pascal identifiers, a cost row, numbers, and the class last as 0..255.\n"
           "What the numbers stand for goes to OUT.labels: the class names, the text\n"
           "columns' codes, the renamed columns. A first column without a name (R's\n"
           "and pandas' row names) is left out. Every decision is summed up on stderr.\n"
           "\n" +
           FlagsHelp(TMode::Import, THelpSection::Own) + HelpFlagHelp() +
           "\n"
           "Input columns holding any text are coded 0..K-1 in sorted order. Refused,\n"
           "with their count and first line, and nothing written: missing values\n"
           "(without --missing), a missing class, infinite values, rows whose field\n"
           "count differs from the header's, more than 256 classes.\n"
           "\n"
           "Exit status: 0 both files were written; 1 the table was refused or a file\n"
           "could not be read or written; 2 a usage error.\n";
}

std::string PredictHelp() {
    return "Usage: ZelvanTreeBuild predict TreeResult.json TABLE.csv [options]\n"
           "\n"
           "Applies the tree that build writes as data, TreeResult.json, to the rows\n"
           "of TABLE.csv and writes one CSV line per row: its number, the class the tree\n"
           "answers (its name when the tree knows the class names; empty where the\n"
           "tree gives no answer), with --proba the probability of each class, and\n"
           "the row's evaluation cost. The answers are those of TreeResult.py and of\n"
           "the program's own measurement of the tree.\n"
           "\n"
           "TABLE.csv is in the program's format or as R, pandas or a spreadsheet\n"
           "write it. Its columns are matched to the tree's by name; those no split\n"
           "reads, and the class column, may be missing. Its second line is taken for\n"
           "the program's cost row when it holds, for every column of the tree the\n"
           "table has, the cost the tree was built with. A missing value (empty, NA,\n"
           "?, NaN) goes to the greater side of every split that reads it. With the\n"
           "class column, the test report's figures go to stderr: the accuracy, the\n"
           "accuracy with the worst class counted twice, the confusion matrix and the\n"
           "mean evaluation cost.\n"
           "\n" +
           FlagsHelp(TMode::Predict, THelpSection::Own) + HelpFlagHelp() +
           "\n"
           "Exit status: 0 every row was written; 1 the tree or the table could not be\n"
           "read or used, or the output not written (a file named by --output is then\n"
           "left as it was); 2 a usage error.\n";
}

}  // namespace

// Only the first argument is looked at, and it must match in lower case. No arguments at all and
// an unknown first word give the same empty result.
std::optional<TMode> CommandMode(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    if (arguments[0] == "build") return TMode::Build;
    if (arguments[0] == "factory") return TMode::Factory;
    if (arguments[0] == "import") return TMode::Import;
    if (arguments[0] == "predict") return TMode::Predict;
    return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new mode gets no case. The return after
// it is reached only by a value outside the enum.
std::string ModeCommand(TMode mode) {
    switch (mode) {
        case TMode::Build:
            return "ZelvanTreeBuild build";
        case TMode::Factory:
            return "ZelvanTreeBuild factory";
        case TMode::Import:
            return "ZelvanTreeBuild import";
        case TMode::Predict:
            return "ZelvanTreeBuild predict";
    }
    return {};
}

std::string ModeArguments(TMode mode) {
    switch (mode) {
        case TMode::Import:
            return "IN.csv OUT.csv";
        case TMode::Predict:
            return "TreeResult.json TABLE.csv";
        case TMode::Build:
        case TMode::Factory:
            break;
    }
    return "TABLE.csv";
}

// Both sides are lowered before comparing, so "minerror" finds "MinError". The result views the
// table's own text and not the argument, so it stays usable after the caller's string is gone.
std::optional<std::string_view> ParamKey(std::string_view key) {
    for (const TBuildParam& param : BuildParamTable)
        if (LowerCaseText(std::string(param.Key)) == LowerCaseText(std::string(key))) return param.Key;
    return std::nullopt;
}

TParamList::TRow CheckedParamRow(std::string_view row, const std::string& where) {
    // The row is split at its first "=", and any later one stays in the value. "MinError=0.1"
    // gives the key "MinError" and the value "0.1"; "=5" gives an empty key, which then fails as
    // unknown.
    const std::size_t eq = row.find('=');
    if (eq == std::string_view::npos) throw EUsageError(where + " takes KEY=VALUE, not " + Quoted(row));
    const std::string_view key = row.substr(0, eq);
    const std::string value(row.substr(eq + 1));
    const std::optional<std::string_view> known = ParamKey(key);
    if (!known)
        throw EUsageError(where + ": unknown parameter key " + Quoted(key) + "; the keys are " + KeyList());
    // Looked up by the table's spelling, and only after the key is known to exist.
    const TBuildParam& param = BuildParam(*known);
    // The kind picks the parser: whole numbers for Int, reals for everything else. The parsed
    // number is thrown away, since the row that is returned carries the value as the text that was
    // typed.
    const bool parses =
        param.Kind() == TParamKind::Int ? ParseInt(value).has_value() : ParseReal(value).has_value();
    if (!parses)
        throw EUsageError(
            where + ": " + std::string(*known) + " takes " +
            (param.Kind() == TParamKind::Int ? "a whole number" : "a number with \".\" as the point") +
            ", not " + Quoted(value));
    return {std::string(*known), value};
}

TModeOptions ParseModeArguments(const std::vector<std::string>& arguments) {
    TModeOptions options;
    // The optional is read without a test, so the first argument must already be known as a mode
    // word; an empty list or another word here is undefined behaviour.
    options.Mode = *CommandMode(arguments);
    // A pass of its own before any flag is read, so help is shown even when the rest of the line
    // is wrong, as in "build --nonsense --help". Every argument counts, also one that would
    // otherwise be a flag's value. The index starts at 1 to skip the mode word.
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (IsHelp(arguments[i])) {
            options.Help = true;
            return options;
        }
    std::vector<std::string> tables;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Anything without two leading dashes is a table name, and so is a bare "--". Names and
        // flags may be mixed freely; how many names are right is checked per mode after the loop.
        if (!argument.starts_with("--") || argument == "--") {
            tables.push_back(argument);
            continue;
        }
        // --flag=value is the same as --flag value.
        const std::size_t eq = argument.find('=');
        // Only the first "=" divides the flag from its value, so "--param=MinError=0.1" gives the
        // name "--param" and the value "MinError=0.1". Without an "=" the count is npos and the
        // name is the whole argument.
        const std::string name = argument.substr(0, eq);
        const TFlag* flag = FindFlag(name, options.Mode);
        if (!flag) throw EUsageError("unknown flag " + Quoted(name));
        std::string value;
        if (eq != std::string::npos) {
            // The test is for the "=" and not for the text after it, so "--json=" is refused too.
            if (!flag->TakesValue()) throw EUsageError(name + " takes no value");
            value = argument.substr(eq + 1);
        } else if (flag->TakesValue()) {
            // Takes the next argument whatever it looks like, so a value may begin with a dash,
            // and moves the index so that the loop does not read it again as a flag or a table. A
            // flag that is last on the line has nothing to take and is refused.
            if (++i == arguments.size()) throw EUsageError(name + " needs a value");
            value = arguments[i];
        }
        flag->Apply(options, value);
    }
    // Import and predict return from their own branches; the checks after them concern only the
    // build and the factory.
    if (options.Mode == TMode::Import) {
        if (tables.size() != 2)
            throw EUsageError("import takes the table read and the table written: " +
                              ModeCommand(options.Mode) + " " + ModeArguments(options.Mode));
        options.Table = options.Import.Input = tables[0];
        options.Import.Output = tables[1];
        return options;
    }
    if (options.Mode == TMode::Predict) {
        if (tables.size() != 2)
            throw EUsageError("predict takes the tree and the table: " + ModeCommand(options.Mode) + " " +
                              ModeArguments(options.Mode));
        options.Predict.Tree = tables[0];
        options.Table = options.Predict.Table = tables[1];
        // Has to wait until the loop is done, because --sep and --decimal write to Import.Csv and
        // may stand anywhere on the line.
        options.Predict.Csv = options.Import.Csv;
        // The figures take standard output; the rows need a file of their own.
        if (options.Json && options.Predict.Output.empty())
            throw EUsageError(
                "--json prints the figures on standard output: name the predictions' file with --output");
        return options;
    }
    // Only the build and the factory get here. The message may read tables[1] because, when the
    // list is not empty and its size is not 1, it holds at least two names.
    if (tables.size() != 1)
        throw EUsageError(tables.empty()
                              ? "no table given: " + ModeCommand(options.Mode) + " " +
                                    ModeArguments(options.Mode)
                              : "one table only, not " + Quoted(tables[0]) + " and " + Quoted(tables[1]));
    options.Table = tables[0];
    // The share is tested for being given, not for its size, so "--test-share 0" beside
    // --test-table is refused as well. The same holds for --log-level beside --quiet below.
    if (!options.TestTable.empty() && options.TestShare)
        throw EUsageError("--test-table and --test-share exclude each other");
    if (options.Mode == TMode::Factory) {
        // Only a missing count is refused, so "--attempts 0" passes.
        if (!options.Attempts) throw EUsageError("the factory needs --attempts N (0 to 1000000)");
    }
    if (options.Quiet && options.LogLevel) throw EUsageError("--quiet and --log-level exclude each other");
    return options;
}

std::string ModeHelp(TMode mode) {
    switch (mode) {
        case TMode::Build:
            return BuildHelp();
        case TMode::Factory:
            return FactoryHelp();
        case TMode::Import:
            return ImportHelp();
        case TMode::Predict:
            return PredictHelp();
    }
    return {};
}

}  // namespace zelvan
