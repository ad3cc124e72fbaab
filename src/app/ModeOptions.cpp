#include "app/ModeOptions.h"

#include <charconv>
#include <functional>
#include <limits>

#include "app/AppSettings.h"
#include "base/NumberText.h"
#include "base/Utf16.h"
#include "tree/BuildParams.h"

namespace zelvan {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string KeyList() {
    std::string keys;
    for (const TBuildParam& param : BuildParamTable)
        keys += (keys.empty() ? "" : ", ") + std::string(param.Key);
    return keys;
}

std::int32_t WholeNumber(std::string_view flag, std::string_view text, std::int32_t min, std::int32_t max) {
    const std::optional<std::int32_t> value = ParseInt(text);
    if (!value || *value < min || *value > max)
        throw EUsageError(std::string(flag) + " takes a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not " + Quoted(text));
    return *value;
}

std::uint64_t Seed(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw EUsageError("--seed takes a whole number from 0 to " +
                          std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " +
                          Quoted(text));
    return value;
}

double Budget(std::string_view text) {
    const std::optional<double> budget = BudgetFromText(text);
    if (!budget)
        throw EUsageError("--budget takes a number from 0 up, with \".\" as the point, not " + Quoted(text));
    return *budget;
}

TFactoryGoal Objective(std::string_view text) {
    if (text == "error") return TFactoryGoal::TestError;
    if (text == "budget") return TFactoryGoal::BudgetError;
    if (text == "cost") return TFactoryGoal::ErrorPlusCost;
    throw EUsageError("--objective takes error, budget or cost, not " + Quoted(text));
}

double Lambda(std::string_view text) {
    const std::optional<double> lambda = LambdaFromText(text);
    if (!lambda)
        throw EUsageError("--lambda takes a number from 0 up, with \".\" as the point, not " + Quoted(text));
    return *lambda;
}

std::vector<std::string_view> CommaList(std::string_view text) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

TExports Exports(std::string_view text) {
    TExports exports;
    for (const std::string_view item : CommaList(text)) {
        if (item == "c")
            exports.C = true;
        else if (item == "py")
            exports.Python = true;
        else if (item != "pas")
            throw EUsageError("--export takes a comma-separated list of pas, c and py, not " + Quoted(text));
    }
    return exports;
}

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

// A flag, the modes it belongs to and what it does with its value (none for
// a switch).
struct TFlag {
    std::string_view Name;
    bool TakesValue;
    bool FactoryOnly;
    std::function<void(TModeOptions&, const std::string& value)> Apply;
};

const std::vector<TFlag>& Flags() {
    static const std::vector<TFlag> flags = {
        {"--param", true, false,
         [](TModeOptions& o, const std::string& v) { o.Params.push_back(CheckedParamRow(v, "--param")); }},
        {"--params", true, false, [](TModeOptions& o, const std::string& v) { o.ParamsFile = v; }},
        {"--no-settings", false, false, [](TModeOptions& o, const std::string&) { o.NoSettings = true; }},
        {"--test-share", true, false,
         [](TModeOptions& o, const std::string& v) { o.TestShare = WholeNumber("--test-share", v, 0, 99); }},
        {"--seed", true, false, [](TModeOptions& o, const std::string& v) { o.Seed = Seed(v); }},
        {"--test-table", true, false, [](TModeOptions& o, const std::string& v) { o.TestTable = v; }},
        {"--budget", true, false, [](TModeOptions& o, const std::string& v) { o.Budget = Budget(v); }},
        {"--cost-once", false, false,
         [](TModeOptions& o, const std::string&) {
             o.Params.push_back({"CostOncePerPath", "1"});
         }},
        {"--dat", false, false, [](TModeOptions& o, const std::string&) { o.Dat = true; }},
        {"--cached", false, false, [](TModeOptions& o, const std::string&) { o.Cached = true; }},
        {"--output-dir", true, false, [](TModeOptions& o, const std::string& v) { o.OutputDir = v; }},
        {"--export", true, false, [](TModeOptions& o, const std::string& v) { o.Exports = Exports(v); }},
        {"--report", false, false, [](TModeOptions& o, const std::string&) { o.Report = true; }},
        {"--json", false, false, [](TModeOptions& o, const std::string&) { o.Json = true; }},
        {"--log-level", true, false,
         [](TModeOptions& o, const std::string& v) { o.LogLevel = WholeNumber("--log-level", v, 0, 5); }},
        {"--quiet", false, false, [](TModeOptions& o, const std::string&) { o.Quiet = true; }},
        {"--attempts", true, true,
         [](TModeOptions& o, const std::string& v) {
             o.Attempts = WholeNumber("--attempts", v, 0, 1000000);
         }},
        {"--params-out", true, true, [](TModeOptions& o, const std::string& v) { o.ParamsOut = v; }},
        {"--vary", true, true, [](TModeOptions& o, const std::string& v) { o.Vary = VariedKeys(v); }},
        {"--objective", true, true,
         [](TModeOptions& o, const std::string& v) { o.Objective = Objective(v); }},
        {"--lambda", true, true, [](TModeOptions& o, const std::string& v) { o.Lambda = Lambda(v); }},
    };
    return flags;
}

const TFlag* FindFlag(std::string_view name, TMode mode) {
    for (const TFlag& flag : Flags())
        if (flag.Name == name && (!flag.FactoryOnly || mode == TMode::Factory)) return &flag;
    return nullptr;
}

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// The sections of --help, in the order the modes print them.

std::string ParametersHelp() {
    return "Parameters (flags win over the file, the file over the settings):\n"
           "  --param KEY=VALUE   a build parameter; repeatable. Keys (any letter case):\n"
           "                      " +
           KeyList() +
           "\n"
           "  --params FILE       KEY=VALUE lines, the text of the parameter editor\n"
           "  --no-settings       ignore ZelvanTreeBuild.ini (this mode never writes it)\n"
           "  --budget B          write the most accurate tree of the grown tree's pruning\n"
           "                      sequence whose mean evaluation cost per row (on the test\n"
           "                      rows, else the training rows) is at most B; 0: no budget\n"
           "  --cost-once         a column read higher on a row's path costs nothing when\n"
           "                      read again (the parameter CostOncePerPath=1)\n";
}

std::string TableHelp() {
    return "The table:\n"
           "  --test-share PCT    hold back PCT % of the rows as test rows (0 to 99)\n"
           "  --seed N            draw the test rows from seed N (0 to 2^64-1): the same\n"
           "                      split on every machine; without it, from the clock\n"
           "  --test-table FILE   the test rows are the examples of FILE, a CSV with the\n"
           "                      table's columns, names and costs; no share is held back\n"
           "  --dat               read the rows from the binary twin FILE.dat\n"
           "  --cached            use and update the split-result cache FILE.cache\n";
}

// `modeOutputs`: the lines of outputs only one mode has.
std::string OutputsHelp(std::string_view modeOutputs) {
    return "Outputs:\n"
           "  --output-dir DIR    folder for the result files (default: the current one;\n"
           "                      made when missing); builds sharing it take turns at\n"
           "                      writing, by its TreeResult.lock\n"
           "  --export LIST       comma-separated: pas, c, py. TreeResult.pas is always\n"
           "                      written; c and py add TreeResult.c and TreeResult.py\n"
           "  --report            also write TreeResult.report.txt (needs test rows)\n" +
           std::string(modeOutputs);
}

std::string ConsoleHelp() {
    return "The console:\n"
           "  --log-level N       log lines of level N and above go to stderr (0 to 5;\n"
           "                      default 4: warnings and errors)\n"
           "  --quiet             only errors on stderr, no progress line\n"
           "  -h, --help          print this text and exit\n"
           "Options not given come from the settings file: the parameter list, the\n"
           "test share, DAT, Cached and the C and Python exports.\n"
           "On a terminal, a progress line on stderr shows the load, then the training\n"
           "rows classified right so far, and the time.\n";
}

// What both modes take.
std::string CommonHelp(std::string_view modeOutputs = {}) {
    return ParametersHelp() + TableHelp() + OutputsHelp(modeOutputs) + ConsoleHelp();
}

std::string BuildHelp() {
    return "Usage: ZelvanTreeBuild build TABLE.csv [options]\n"
           "\n"
           "Builds the tree without a window, writes TreeResult.pas (with numbered\n"
           "backups, as every run) and prints it, or with --json one JSON object.\n"
           "\n" +
           CommonHelp(
               "  --json              print one JSON object instead of the Pascal text: the\n"
               "                      table, the parameters, the tree's size, training and\n"
               "                      test accuracy, the worst class, the mean evaluation\n"
               "                      cost, the confusion matrix, the pruning sequence's\n"
               "                      accuracy and cost per tree, time, peak memory, files\n") +
           "\n"
           "Exit status: 0 every requested file was written; 1 the build or a file\n"
           "failed, or SIGINT/SIGTERM stopped it (nothing is written then); 2 a usage\n"
           "error.\n";
}

// The factory's own flags, before those it shares with the build.
std::string FactoryFlagsHelp() {
    return "  --attempts N        number of builds (0 to 1000000)\n"
           "  --vary KEYS         comma-separated keys the factory varies, any parameter\n"
           "                      key (default: the settings' list, or AbsMinTreeRecords,\n"
           "                      MinError, TreeTimePress, EdgePenalty, FastDeep,\n"
           "                      MinTreeRatio, MLR_use, MLR_min_coll, MLR_level); a list\n"
           "                      without a CostOncePerPath row gets CostOncePerPath=0\n"
           "                      to vary\n"
           "  --objective GOAL    what the factory minimises (default: the settings'):\n"
           "                      error   the error on the test rows;\n"
           "                      budget  the error of the tree written within --budget B,\n"
           "                              which must be above 0 (a tree dearer than B\n"
           "                              counts its error + 1);\n"
           "                      cost    the error + L x the mean evaluation cost per\n"
           "                              test row\n"
           "  --lambda L          the price L of cost for --objective cost (0 up)\n"
           "  --params-out FILE   write the best list there, for build --params FILE\n"
           "  --json              print one JSON line per attempt (its parameters, test\n"
           "                      error, test cost, objective and figures), then one with\n"
           "                      the best list\n";
}

std::string FactoryHelp() {
    return "Usage: ZelvanTreeBuild factory TABLE.csv --attempts N --test-share PCT [options]\n"
           "\n"
           "Runs the parameter factory without a window: N builds, each judged on the\n"
           "test rows by its objective, keeping the best parameter list and mutating it.\n"
           "Every attempt writes the result files as a build does. Prints the best\n"
           "list as KEY=VALUE lines.\n"
           "\n" +
           FactoryFlagsHelp() + "\n" + CommonHelp() +
           "With --seed the test rows and the factory's own draws repeat.\n"
           "\n"
           "Exit status: 0 every attempt wrote its files and the best list was written\n"
           "where asked; 1 a build or a file failed, or SIGINT/SIGTERM stopped it; 2 a\n"
           "usage error.\n";
}

}  // namespace

std::optional<TMode> CommandMode(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    if (arguments[0] == "build") return TMode::Build;
    if (arguments[0] == "factory") return TMode::Factory;
    return std::nullopt;
}

std::string ModeCommand(TMode mode) {
    return mode == TMode::Build ? "ZelvanTreeBuild build" : "ZelvanTreeBuild factory";
}

std::optional<std::string_view> ParamKey(std::string_view key) {
    for (const TBuildParam& param : BuildParamTable)
        if (LowerCaseText(std::string(param.Key)) == LowerCaseText(std::string(key))) return param.Key;
    return std::nullopt;
}

TParamList::TRow CheckedParamRow(std::string_view row, const std::string& where) {
    const std::size_t eq = row.find('=');
    if (eq == std::string_view::npos) throw EUsageError(where + " takes KEY=VALUE, not " + Quoted(row));
    const std::string_view key = row.substr(0, eq);
    const std::string value(row.substr(eq + 1));
    const std::optional<std::string_view> known = ParamKey(key);
    if (!known)
        throw EUsageError(where + ": unknown parameter key " + Quoted(key) + "; the keys are " + KeyList());
    const TBuildParam& param = BuildParam(*known);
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
    options.Mode = *CommandMode(arguments);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (IsHelp(arguments[i])) {
            options.Help = true;
            return options;
        }
    std::vector<std::string> tables;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!argument.starts_with("--") || argument == "--") {
            tables.push_back(argument);
            continue;
        }
        // --flag=value is the same as --flag value.
        const std::size_t eq = argument.find('=');
        const std::string name = argument.substr(0, eq);
        const TFlag* flag = FindFlag(name, options.Mode);
        if (!flag) throw EUsageError("unknown flag " + Quoted(name));
        std::string value;
        if (eq != std::string::npos) {
            if (!flag->TakesValue) throw EUsageError(name + " takes no value");
            value = argument.substr(eq + 1);
        } else if (flag->TakesValue) {
            if (++i == arguments.size()) throw EUsageError(name + " needs a value");
            value = arguments[i];
        }
        flag->Apply(options, value);
    }
    if (tables.size() != 1)
        throw EUsageError(tables.empty()
                              ? "no table given: " + ModeCommand(options.Mode) + " TABLE.csv"
                              : "one table only, not " + Quoted(tables[0]) + " and " + Quoted(tables[1]));
    options.Table = tables[0];
    if (!options.TestTable.empty() && options.TestShare)
        throw EUsageError("--test-table and --test-share exclude each other");
    if (options.Mode == TMode::Factory) {
        if (!options.Attempts) throw EUsageError("the factory needs --attempts N (0 to 1000000)");
        // The factory judges every attempt on the test rows.
        if (options.TestTable.empty() && (!options.TestShare || *options.TestShare == 0))
            throw EUsageError(
                "the factory needs --test-share PCT (1 to 99) or --test-table FILE: it judges every "
                "attempt on the test rows");
    }
    if (options.Quiet && options.LogLevel) throw EUsageError("--quiet and --log-level exclude each other");
    return options;
}

std::string ModeHelp(TMode mode) { return mode == TMode::Build ? BuildHelp() : FactoryHelp(); }

}  // namespace zelvan
