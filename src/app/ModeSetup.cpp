/*
 * Merges the parsed command line with the settings file into the one TModeSetup that a build or
 * factory run works from, and reads the small text files that flags name. SetUpMode takes the
 * settings as the base, lays the command line over them, and tests combinations once the values
 * they depend on are settled. A request it cannot meet leaves as an EUsageError naming the flag or
 * file, which RunMode turns into the usage exit status. ReadCostsFile serves the import and shares
 * the file reading and blank-line test.
 */
#include "app/ModeSetup.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <map>
#include <system_error>

#include "base/IniFile.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/UsualCsv.h"

namespace zelvan {

namespace {

// The text of a file a flag names. A pipe is read as a file is
// (--params <(...)); a folder is no file.
std::string ReadFlagFile(const std::string& flag, const std::string& fileName) {
    // With an error code, a path that does not exist gives false here instead of raising, so the
    // open below reports it as a usage error.
    std::error_code ignored;
    if (std::filesystem::is_directory(fileName, ignored))
        throw EUsageError(flag + ": " + fileName + " is a folder, not a file");
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EUsageError(flag + ": cannot read " + fileName);
    try {
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.bad()) return text;
    } catch (const std::ios_base::failure&) {
        // The stream reports a failed read by raising.
    }
    throw EUsageError(flag + ": cannot read " + fileName);
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The lower bound is passed in, not taken from the parameter, so the message names the same limit
// CheckGivenValue compared with.
std::string RangeText(const TBuildParam& param, double lowerBound) {
    if (param.Kind() == TParamKind::Int)
        return Format("a whole number from %d to %d",
                      {static_cast<std::int64_t>(lowerBound), static_cast<std::int64_t>(param.Max)});
    return "a number from " + FloatToStr(lowerBound) + " to " + FloatToStr(param.Max);
}

// Given values must lie in their ranges: a script that asks for one it cannot
// have is told so, not given the nearest bound as the window's list would.
void CheckGivenValue(const std::map<std::string, std::string>& given, const TBuildParam& param,
                     const std::string& text, double lowerBound) {
    // Keys that came from the settings alone are not in the map and return here, so an
    // out-of-range setting raises no usage error.
    const auto where = given.find(std::string(param.Key));
    if (where == given.end()) return;
    // Text that does not parse becomes a value just below the range and so fails the same test:
    // with a lower bound of 1, "abc" counts as 0 and is refused. Both bounds themselves are
    // accepted.
    const double value = param.Kind() == TParamKind::Int ? ParseInt(text).value_or(lowerBound - 1)
                                                         : ParseReal(text).value_or(lowerBound - 1);
    if (value < lowerBound || value > param.Max)
        throw EUsageError(where->second + ": " + std::string(param.Key) + " takes " +
                          RangeText(param, lowerBound) + ", not " + text);
}

std::string FactoryRefusalText(TFactoryRefusal refusal) {
    switch (refusal) {
        case TFactoryRefusal::NoTestRows:
            return "the factory needs --test-share PCT (1 to 99), --test-table FILE or --folds K: it "
                   "judges every attempt on the test rows or by cross-validation";
        case TFactoryRefusal::NoBudget:
            break;
    }
    return "--objective budget needs a budget above 0: give --budget B";
}

}  // namespace

// The source is the flag or the settings key that named the file; a parse error is raised again
// with it in front, so the user sees where the file name came from.
TClassCosts ReadClassCosts(const std::string& source, const std::string& fileName) {
    try {
        return ParseClassCosts(ReadFlagFile(source, fileName));
    } catch (const EDataError& error) {
        throw EUsageError(source + " " + fileName + ": " + error.what());
    }
}

TModeSetup SetUpMode(const TModeOptions& options, const std::string& settingsFile) {
    TModeSetup setup;
    if (!options.NoSettings) {
        try {
            setup.Settings.Exchange(settingsFile, false);
        } catch (const std::exception& error) {
            // Settings that cannot be read do not end the run: the failure is logged and the setup
            // goes on with what the settings object holds.
            WriteLog(std::string("Error: ") + error.what(), 5);
        }
    }

    TParamList& list = setup.Params;
    list = setup.Settings.ValLst1;
    // Which flag or file gave each key, for the message about its value.
    std::map<std::string, std::string> given;
    if (!options.ParamsFile.empty()) {
        const std::string where = "--params " + options.ParamsFile;
        const std::string text = ReadFlagFile("--params", options.ParamsFile);
        for (const std::string_view line : SplitLines(text)) {
            if (IsBlankLine(line)) continue;
            const TParamList::TRow row = CheckedParamRow(line, where);
            list.SetValue(row.Key, row.Value);
            given[row.Key] = where;
        }
    }
    // Taken after the file, so --param wins over --params for the same key. The map is overwritten
    // too, so a message about the value blames the flag that supplied it.
    for (const TParamList::TRow& row : options.Params) {
        list.SetValue(row.Key, row.Value);
        given[row.Key] = "--param " + row.Key + "=" + row.Value;
    }
    // Runs once the list is complete: a file's value that a later --param replaced is not
    // range-checked here, only the final one.
    ApplyParams(list, [&given](const TBuildParam& param, const std::string& text, double lowerBound) {
        CheckGivenValue(given, param, text, lowerBound);
    });
    // The folds are settled before the --one-se test, so folds from the settings satisfy it as
    // well as --folds does.
    setup.Folds = options.Folds.value_or(setup.Settings.Folds);
    setup.OneSe = options.OneSe;
    if (setup.OneSe && setup.Folds == 0)
        throw EUsageError("--one-se needs --folds K: the standard error comes from the folds");
    // The predicate reports which keys the user gave explicitly, so the map must be complete by
    // now.
    if (setup.Folds > 0)
        GrowLargeWithFolds(list, [&given](std::string_view key) { return given.contains(std::string(key)); });

    setup.Load.csvPath = options.Table;
    // These two flags can only switch a setting on; leaving one out keeps what the settings say.
    setup.Load.useDat = options.Dat || setup.Settings.UseFastDat;
    setup.Load.cached = options.Cached || setup.Settings.CheckBoxCached;
    // A test table takes the place of the settings' test share too.
    setup.Load.testPercent =
        options.TestTable.empty() ? options.TestShare.value_or(setup.Settings.TestSize) : 0;
    setup.Load.seed = options.Seed;
    setup.Load.testTable = options.TestTable;
    // A given export set replaces the settings' set whole: settings with C and Python plus a
    // command line asking for Json give Json alone.
    setup.Exports = options.Exports.value_or(
        TExports{setup.Settings.ExportC, setup.Settings.ExportPython, setup.Settings.ExportJson});
    setup.Report = options.Report;
    setup.Budget = options.Budget.value_or(setup.Settings.Budget);
    setup.Measure = options.Measure.value_or(setup.Settings.Measure);
    // The flag's file comes first, and the settings' file is then not even opened, so a bad one
    // there cannot stop the run.
    if (!options.ClassCostsFile.empty())
        setup.ClassCosts = ReadClassCosts("--class-costs", options.ClassCostsFile);
    else if (!setup.Settings.ClassCosts.empty())
        setup.ClassCosts = ReadClassCosts("[Param] ClassCosts", setup.Settings.ClassCosts);
    // A test share from the settings is enough here, whereas the factory test further down does
    // not count it; folds do not stand in for test rows.
    if (setup.Report && setup.Load.testPercent == 0 && setup.Load.testTable.empty())
        throw EUsageError("--report needs test rows: give --test-share 1 to 99 or --test-table FILE");
    setup.Varied = options.Vary.value_or(VariedKeyLines(setup.Settings.memoParams));
    setup.Objective = setup.Settings.Objective;
    setup.Objective.Goal = options.Objective.value_or(setup.Objective.Goal);
    setup.Objective.Lambda = options.Lambda.value_or(setup.Objective.Lambda);
    // The objective carries its own copies of the budget and of whether folds are used, so both
    // must be final before this point and before FactoryRefusal reads them.
    setup.Objective.Budget = setup.Budget;
    setup.Objective.CrossValidated = setup.Folds > 0;
    if (setup.Objective.Goal == TFactoryGoal::TotalCost) {
        if (!setup.ClassCosts) throw EUsageError("--objective total needs --class-costs FILE");
        // Its error is the misclassification cost.
        if (options.Measure && *options.Measure != TMeasure::Cost)
            throw EUsageError("--objective total goes with --measure cost");
        // Overrides a different measure from the settings silently; only an explicit --measure
        // that disagrees is refused above.
        setup.Measure = TMeasure::Cost;
    }
    if (setup.Measure == TMeasure::Cost && !setup.ClassCosts)
        throw EUsageError("--measure cost needs --class-costs FILE");
    if (options.Mode == TMode::Factory) {
        // The command line names its test rows: the settings' share does not count.
        const bool haveTestRows = !options.TestTable.empty() || options.TestShare.value_or(0) > 0;
        if (const std::optional<TFactoryRefusal> refusal = FactoryRefusal(haveTestRows, setup.Objective))
            throw EUsageError(FactoryRefusalText(*refusal));
        // A price of cost that nothing would charge is a mistake, not a choice.
        if (options.Lambda && setup.Objective.Goal != TFactoryGoal::ErrorPlusCost)
            throw EUsageError("--lambda goes with --objective cost");
    }
    return setup;
}

std::vector<TNamedCost> ReadCostsFile(const std::string& fileName) {
    std::vector<TNamedCost> costs;
    std::int64_t number = 0;
    const std::string text = ReadFlagFile("--costs", fileName);
    for (const std::string_view line : SplitLines(text)) {
        ++number;
        if (IsBlankLine(line)) continue;
        // A name may hold "=" itself: the cost follows the last one.
        const std::size_t eq = line.rfind('=');
        // Without the npos test, eq + 1 would wrap to 0 and a bare "7" would be read as a cost of
        // 7. "a=b=3" gives the name "a=b" and the cost 3.
        const std::optional<std::int32_t> cost =
            eq == std::string_view::npos ? std::nullopt : ParseInt(TrimBlanks(line.substr(eq + 1)));
        if (!cost || *cost < 1 || *cost > kMaxColumnCost)
            throw EUsageError(Format("--costs %s, line %d: name=cost with a whole cost from 1 to %d, not ",
                                     {fileName, number, std::int64_t{kMaxColumnCost}}) +
                              "\"" + std::string(line) + "\"");
        // Entries keep the file's order, and a repeated name is added again rather than replaced.
        costs.emplace_back(std::string(TrimBlanks(line.substr(0, eq))), *cost);
    }
    return costs;
}

}  // namespace zelvan
