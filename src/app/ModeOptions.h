#pragma once

// The command line of the window-free modes:
//   ZelvanTreeBuild build TABLE.csv [options]
//   ZelvanTreeBuild factory TABLE.csv --attempts N --test-share PCT [options]
//   ZelvanTreeBuild import IN.csv OUT.csv [options]
//   ZelvanTreeBuild predict TreeResult.json TABLE.csv [options]
// Parsing checks everything the arguments alone can tell (flags, numbers,
// parameter keys); what depends on the settings is checked when they are in,
// and so are the factory's refusals, which the window shares
// (FactoryRefusal). The --help of each mode is made from the flag table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ParamFactory.h"
#include "app/ParamList.h"
#include "app/TableImport.h"
#include "app/TablePredict.h"
#include "base/Errors.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

enum class TMode { Build, Factory, Import, Predict };
// Every mode, in the order the help names them.
inline constexpr TMode kModes[] = {TMode::Build, TMode::Factory, TMode::Import, TMode::Predict};

// A command line the modes cannot run: the message names the flag and what
// it accepts. The program prints it with a hint at --help and ends with 2.
class EUsageError : public EZelvanError {
public:
    using EZelvanError::EZelvanError;
};

// Which of the result files a build writes besides "TreeResult.pas".
struct TExports {
    bool C = false;
    bool Python = false;
    bool Json = false;
};

struct TModeOptions {
    TMode Mode = TMode::Build;
    bool Help = false;
    std::string Table;
    // --param rows in the order given; keys as the parameter table spells them.
    std::vector<TParamList::TRow> Params;
    std::string ParamsFile;
    bool NoSettings = false;
    // "Бюджет": the mean evaluation cost per row the written tree may spend.
    std::optional<double> Budget;
    // The figure the budget's choice and the factory judge trees by.
    std::optional<TMeasure> Measure;
    // Folds of the cross-validation that chooses the tree (0 off, 2 to 20),
    // and its one-standard-error rule.
    std::optional<std::int32_t> Folds;
    bool OneSe = false;
    // The class-cost matrix's file.
    std::string ClassCostsFile;
    std::optional<std::int32_t> TestShare;
    std::optional<std::uint64_t> Seed;
    // A CSV of test rows in place of a test share.
    std::string TestTable;
    bool Dat = false;
    bool Cached = false;
    std::string OutputDir;
    std::optional<TExports> Exports;
    bool Report = false;
    bool Json = false;
    std::optional<std::int32_t> LogLevel;
    bool Quiet = false;
    // The factory's own.
    std::optional<std::int32_t> Attempts;
    std::string ParamsOut;
    std::optional<std::vector<std::string>> Vary;
    // What it minimises (--objective) and the price of cost (--lambda).
    std::optional<TFactoryGoal> Objective;
    std::optional<double> Lambda;
    // The import's own: Table is its input. A --costs that is no list of
    // numbers names a file of name=cost lines, read when the import runs.
    TImportRequest Import;
    std::string CostsFile;
    // The predict's own: the tree, the table, --output and --proba; the
    // table's separator and decimal mark are Import.Csv, as --sep and
    // --decimal set them for either mode.
    TPredictRequest Predict;
};

// The mode the first argument names; nothing for the window's command line.
std::optional<TMode> CommandMode(const std::vector<std::string>& arguments);

// The arguments after the program name, the mode word first. Raises
// EUsageError. With --help anywhere, only the mode is read.
TModeOptions ParseModeArguments(const std::vector<std::string>& arguments);

// "ZelvanTreeBuild build", "ZelvanTreeBuild factory", "ZelvanTreeBuild import"
// or "ZelvanTreeBuild predict".
std::string ModeCommand(TMode mode);

// What the mode takes after its word: "TABLE.csv", "IN.csv OUT.csv" or
// "TreeResult.json TABLE.csv".
std::string ModeArguments(TMode mode);

// The --help text of a mode.
std::string ModeHelp(TMode mode);

// The parameter table's spelling of a key given in any letter case; nothing
// for a key that is no parameter.
std::optional<std::string_view> ParamKey(std::string_view key);

// Checks a KEY=VALUE row of --param or of a --params file (`where` names it in
// the message): a known key and a value of the parameter's kind. Returns the
// row with the key spelled as in the table.
TParamList::TRow CheckedParamRow(std::string_view row, const std::string& where);

}  // namespace zelvan
