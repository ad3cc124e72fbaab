#pragma once

// Every value the settings file keeps, as one record. The window copies its
// controls into it before writing and out of it after reading; the unattended
// run without a window uses it as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ParamFactory.h"
#include "app/ParamList.h"
#include "tree/CrossValidation.h"
#include "tree/TreeMeasure.h"

namespace zelvan {

struct TAppSettings {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t Width = 800;
    std::int32_t Height = 600;
    std::string memoParams = DefaultVariedKeysText();
    bool UseFastDat = false;
    bool CheckBoxCached = false;
    bool ExportC = false;       // also write the tree as "TreeResult.c"
    bool ExportPython = false;  // and as "TreeResult.py"
    bool ExportJson = false;    // and as data, "TreeResult.json"
    std::int32_t LogZoom = 100;
    std::int32_t FontSize = 9;
    std::int8_t LogLevel2Screen = 1;
    std::string FileName = "JvFilenameEdit1";
    std::int32_t TestSize = 0;
    // "Бюджет": the mean evaluation cost per row the tree may spend; 0 for none.
    double Budget = 0;
    // "Цены ошибок": the class-cost file (ClassCosts.h); empty for none.
    std::string ClassCosts;
    // "Мера": what the budget's choice and the factory judge trees by.
    TMeasure Measure = TMeasure::WorstTwice;
    // "Блоков CV": folds of the cross-validation that chooses the tree; 0 for none.
    std::int32_t Folds = 0;
    // What the factory minimises ("Цель") and its price of cost ("λ").
    TFactoryObjective Objective;
    TParamList ValLst1 = InitialParamList();

    // Reads (write false) or writes (write true) every key in the settings
    // file's order: the one place that names the file's keys. Also moves
    // LewelLog2File (capped at 1), MaximumLogSize, maxMLRCacheSize and
    // OutputFileBackupCount between the file and their globals. Reading does
    // not apply the parameter list.
    void Exchange(const std::string& fileName, bool write);
};

// A budget ("Бюджет") as the settings file, the window and the command line
// give it: a finite number of at least 0 with "." as the separator; nothing
// for any other text.
std::optional<double> BudgetFromText(std::string_view text);

// The factory's λ as the settings file, the window and the command line give
// it: the same rule as a budget.
inline std::optional<double> LambdaFromText(std::string_view text) { return BudgetFromText(text); }

// The settings file to read: the one beside the executable, unless that
// folder cannot be written and a per-user copy exists (written at an
// earlier closing).
std::string SettingsFileName();
// The settings file to write: beside the executable when its folder can be
// written, otherwise in the per-user config folder.
std::string SettingsSaveFileName();

}  // namespace zelvan
