/*
 * Moves the settings record, and a few program-wide values with it, between memory and an ini
 * file. One routine serves both directions, so reading and writing share the same keys and order.
 * Several values pass through a local first, and one that breaks its rule leaves the member as it
 * was; others are capped or clamped. The functions at the end pick the file by whether the
 * executable's folder can be written.
 */
#include "app/AppSettings.h"

#include <algorithm>
#include <cmath>

#include "app/Settings.h"
#include "base/IniFile.h"
#include "base/NumberText.h"
#include "base/funcU.h"
#include "regression/MLR_cache.h"

namespace zelvan {

namespace {

void ExchangeInt(const std::string& file, std::string_view section, std::string_view key, std::int32_t& value,
                 bool write) {
    value = IniInt(file, section, key, value, write);
}

// The current value goes in as the last argument while the outcome lands in a separate string, so
// input and output of the call never share storage.
void ExchangeString(const std::string& file, std::string_view section, std::string_view key,
                    std::string& value, bool write) {
    std::string result;
    IniStr(file, section, key, result, write, value);
    value = result;
}

}  // namespace

// The finite test also stops NaN, which the sign test would let through because every comparison
// with NaN is false. "0" is accepted and means no budget; "-1" gives nothing.
std::optional<double> BudgetFromText(std::string_view text) {
    const std::optional<double> value = ParseReal(text);
    if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
    return value;
}

void TAppSettings::Exchange(const std::string& fileName, bool write) {
    IniFileBegin(fileName);
    ExchangeInt(fileName, "Form", "top", top, write);
    ExchangeInt(fileName, "Form", "left", left, write);
    ExchangeInt(fileName, "Form", "Width", Width, write);
    ExchangeInt(fileName, "Form", "Height", Height, write);
    ExchangeString(fileName, "Form", "memoParams", memoParams, write);
    UseFastDat = IniBool(fileName, "Form", "UseFastDat", write, UseFastDat);
    CheckBoxCached = IniBool(fileName, "Form", "CheckBoxCached", write, CheckBoxCached);
    ExportC = IniBool(fileName, "Form", "ExportC", write, ExportC);
    ExportPython = IniBool(fileName, "Form", "ExportPython", write, ExportPython);
    ExportJson = IniBool(fileName, "Form", "ExportJson", write, ExportJson);
    ExchangeInt(fileName, "Form", "LogZoom", LogZoom, write);
    ExchangeInt(fileName, "Form", "Font.Size", FontSize, write);

    LewelLog2File = IniInt(fileName, "Form", "LewelLog2File", LewelLog2File, write);
    // Only the top is bounded: 100 becomes 1, while 0 and negative levels stay. The cap also
    // lowers the global when writing.
    if (LewelLog2File > 1) LewelLog2File = 1;
    MaximumLogSize = IniInt(fileName, "Form", "MaximumLogSize", MaximumLogSize, write);
    // Held in a signed byte: only the low eight bits of the stored number count.
    LogLevel2Screen =
        static_cast<std::int8_t>(IniInt(fileName, "Form", "LogLevel2Screen", LogLevel2Screen, write));

    ExchangeString(fileName, "Param", "FileName", FileName, write);
    const std::int32_t testSize = IniInt(fileName, "Param", "TestSize", TestSize, write);
    // A stored 100 or -1 is ignored and the earlier share stays.
    if (testSize >= 0 && testSize <= 99) TestSize = testSize;
    std::string budgetText = FloatToStr(Budget);
    ExchangeString(fileName, "Param", "Budget", budgetText, write);
    // Text that is no valid budget keeps the present one instead of resetting it to 0.
    Budget = BudgetFromText(budgetText).value_or(Budget);
    // Must come before the measure: the check below looks at the ClassCosts just read, and an
    // empty leftover would turn down a stored cost measure.
    ExchangeString(fileName, "Param", "ClassCosts", ClassCosts, write);
    std::string measureText(MeasureName(Measure));
    ExchangeString(fileName, "Param", "Measure", measureText, write);
    // The cost measure needs a class-cost file.
    if (const std::optional<TMeasure> read = MeasureFromName(measureText);
        read && (*read != TMeasure::Cost || !ClassCosts.empty()))
        Measure = *read;
    if (const std::int32_t folds = IniInt(fileName, "Param", "Folds", Folds, write); FoldsAllowed(folds))
        Folds = folds;
    const std::int32_t goal =
        IniInt(fileName, "Param", "FactoryObjective", static_cast<std::int32_t>(Objective.Goal), write);
    Objective.Goal = FactoryGoalFrom(goal).value_or(Objective.Goal);
    std::string lambdaText = FloatToStr(Objective.Lambda);
    ExchangeString(fileName, "Param", "FactoryLambda", lambdaText, write);
    Objective.Lambda = LambdaFromText(lambdaText).value_or(Objective.Lambda);
    std::string listText = ValLst1.Text();
    ExchangeString(fileName, "Param", "ValLst1Text", listText, write);
    // When writing, the list is the source of the text, so it is not parsed back into itself.
    if (!write) ValLst1.SetText(listText);
    maxMLRCacheSize = IniInt(fileName, "Param", "maxMLRCacheSize", maxMLRCacheSize, write);
    // Bounded, so that a typo cannot make every build look up a billion backup names.
    OutputFileBackupCount =
        std::clamp(IniInt(fileName, "Param", "OutputFileBackupCount", OutputFileBackupCount, write), 0,
                   kMaxOutputFileBackups);
    if (write) {
        IniFileEnd(fileName);
    } else {
        // Reading leaves the file alone: a folder that cannot be written (an
        // installed copy) must not lose the settings just read.
        ActiveIniFile.reset();
    }
}

namespace {

// Keeps the file name and swaps the folder: for "/opt/app/run.ini" the last slash is at 8, so
// "run.ini" is appended to the config folder. Empty when there is no such folder, which both
// callers test.
std::string PerUserSettingsFile(const std::string& besideExecutable) {
    const std::string folder = UserFolder(TUserFolder::Config);
    if (folder.empty()) return {};
    const std::size_t slash = besideExecutable.rfind('/');
    return folder + "/" + besideExecutable.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

std::string SettingsFileName() {
    const std::string besideExecutable = ChangeFileExt(ExecutablePath(), ".ini");
    if (FolderWritable(besideExecutable)) return besideExecutable;
    const std::string perUser = PerUserSettingsFile(besideExecutable);
    // Without a per-user copy the file beside the executable is still named, since a folder closed
    // to writing may hold readable settings.
    return !perUser.empty() && FileExists(perUser) ? perUser : besideExecutable;
}

std::string SettingsSaveFileName() {
    const std::string besideExecutable = ChangeFileExt(ExecutablePath(), ".ini");
    if (FolderWritable(besideExecutable)) return besideExecutable;
    const std::string perUser = PerUserSettingsFile(besideExecutable);
    // No existence test here, unlike when reading: the first save has to create the per-user copy
    // that later reads look for.
    return perUser.empty() ? besideExecutable : perUser;
}

}  // namespace zelvan
