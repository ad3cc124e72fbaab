#pragma once

// What a window-free run takes from the settings file and what its command
// line changes: the parameter list (flags over the --params file over the
// settings), the load options, the result files and the factory's keys.

#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/LoadStep.h"
#include "app/ModeOptions.h"
#include "app/ParamList.h"
#include "tree/ClassCosts.h"

namespace zelvan {

struct TModeSetup {
    TAppSettings Settings;
    // The list in force, applied: every key in its normal form.
    TParamList Params;
    LoadOptions Load;
    TExports Exports;
    bool Report = false;
    // The budget in force: --budget, else the settings' "Бюджет".
    double Budget = 0;
    // The measure in force: --measure, else the settings' "Мера".
    TMeasure Measure = TMeasure::WorstTwice;
    // The folds in force: --folds, else the settings' "Блоков CV"; and --one-se.
    std::int32_t Folds = 0;
    bool OneSe = false;
    // The class-cost matrix of --class-costs, else of the settings' ClassCosts.
    std::optional<TClassCosts> ClassCosts;
    // The keys the factory varies.
    std::vector<std::string> Varied;
    // What the factory minimises: --objective and --lambda over the settings'.
    TFactoryObjective Objective;
};

// Reads the settings file (none with --no-settings: the first start's
// values), lays the --params file and the --param rows over the parameter
// list and applies it, which sets the parameter globals and the settings'
// limits. Raises EUsageError for a --params file that cannot be read or holds
// a bad row, a given value outside its range, --report without test rows
// (no test share and no test table), a class-cost file (--class-costs, else
// the settings') that cannot be read or is no square matrix, the cost
// measure without it, --one-se without folds, and in the factory no test
// rows named on the command line and no folds (FactoryRefusal), the budget
// objective without a budget above 0, --lambda with
// another objective than cost and the total objective without class costs
// or with another measure than cost; other failures to read the settings
// are logged and leave the defaults.
TModeSetup SetUpMode(const TModeOptions& options, const std::string& settingsFile);

// The class-cost matrix of a file, which `source` names (a flag, a settings
// key or a field) in the message of the EUsageError raised for a file that
// cannot be read or holds no matrix of costs.
TClassCosts ReadClassCosts(const std::string& source, const std::string& fileName);

// The name=cost lines of import's --costs FILE; blank lines are passed over.
// Raises EUsageError for a file that cannot be read or a line that is no
// name=cost with a whole cost from 1 to 1000.
std::vector<TNamedCost> ReadCostsFile(const std::string& fileName);

}  // namespace zelvan
