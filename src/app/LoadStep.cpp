#include "app/LoadStep.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/NumberText.h"
#include "base/Random.h"
#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"
#include "data/SplitResultCache.h"
#include "export/PascalNames.h"

namespace zelvan {

namespace {

// The rules of "TreeResult.pas" name the columns as the table does; say
// early which names will not compile there or will be ambiguous.
void WarnAboutColumnNames(const TBigData& table) {
    std::vector<std::string> names = table.Header;
    names.resize(std::min(names.size(), static_cast<std::size_t>(table.ColLearn + 1)));
    for (const TColumnNameFault& f : PascalNameFaults(names)) {
        std::string why;
        switch (f.fault) {
            case TPascalNameFault::NotIdentifier:
                why = "имя не идентификатор Pascal, правила с ним в TreeResult.pas не скомпилируются";
                break;
            case TPascalNameFault::ReservedWord:
                why = "имя занято в Pascal, правила с ним в TreeResult.pas не скомпилируются";
                break;
            case TPascalNameFault::Repeated:
                why = Format("имя повторяет имя столбца %d, правила с ним в TreeResult.pas неоднозначны",
                             {std::int64_t(f.earlier + 1)});
                break;
        }
        WriteLog(Format("Столбец %d \"%s\": ", {std::int64_t(f.column + 1), names[f.column]}) + why, 4);
    }
}

// A table whose rows are measured by the tree must have the columns it was
// grown on, in the same order, at the same costs. The class column's cost
// is read and not used, so it may differ.
void CheckSameColumns(const TBigData& test, const std::string& path) {
    const TBigData& table = *BigData;
    const std::string where = "Тестовая таблица " + path + ": ";
    if (test.Header.size() != table.Header.size())
        throw EDataError(where + Format("столбцов %d, в таблице %d", {std::int64_t(test.Header.size()),
                                                                      std::int64_t(table.Header.size())}));
    for (std::size_t c = 0; c < table.Header.size(); ++c) {
        if (test.Header[c] != table.Header[c])
            throw EDataError(where + Format("столбец %d называется \"%s\", в таблице \"%s\"",
                                            {std::int64_t(c + 1), test.Header[c], table.Header[c]}));
        const bool input = c <= static_cast<std::size_t>(table.ColLearn);
        if (input && test.WeightArr[c] != table.WeightArr[c])
            throw EDataError(where +
                             Format("стоимость столбца %d \"%s\" %d, в таблице %d",
                                    {std::int64_t(c + 1), table.Header[c], std::int64_t{test.WeightArr[c]},
                                     std::int64_t{table.WeightArr[c]}}));
    }
}

// The test rows from a file of their own. False, with the reason logged, for
// a missing file.
bool LoadTestTable(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        WriteLog("Не найден файл: " + path, 5);
        return false;
    }
    TBigData table;
    table.LoadData(path, false);
    CheckSameColumns(table, path);
    CheckClassColumn(table);
    // Row 0 repeats the first example: the examples alone are the test rows.
    BigDataTest = std::make_unique<TBigData>();
    table.Split(1, *BigDataTest);
    return true;
}

}  // namespace

bool RunLoadStep(const LoadOptions& options, const TMemoLine& memoLine) {
    const std::string& path = options.csvPath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        WriteLog("Не найден файл: " + path, 5);
        return false;
    }
    if (FileSizeByName(path) < 5) {
        WriteLog("Размер файла слишком мал. " + path, 5);
        return false;
    }
    if (options.useDat && DatNeedsConversion(path)) ConvertCSVToDat(path, ',');

    if (memoLine) memoLine("Загружаем файл " + path + ".");
    // Test rows of an earlier table must never be measured against this one,
    // also when this load fails or has no test share.
    BigDataTest.reset();
    if (!BigData) BigData = std::make_unique<TBigData>();
    BigData->LoadData(path, options.useDat);
    CheckClassColumn();
    WarnAboutColumnNames(*BigData);
    if (memoLine) memoLine("Файл " + path + " загружен.");

    if (!options.testTable.empty()) {
        if (!LoadTestTable(options.testTable)) return false;
    } else if (options.testPercent > 0) {
        if (options.seed) {
            TSeededRandom random(*options.seed);
            BigData->Shuffle([&random](std::int32_t range) { return random.Below(range); });
        } else {
            BigData->Shuffle();
        }
        BigDataTest = std::make_unique<TBigData>();
        BigData->Split(TestSplitPoint(BigData->MaxIdx, options.testPercent), *BigDataTest);
    }
    // Only the training rows are signed: after the split.
    if (options.cached) {
        BigData->BuildHashs();
        // A damaged cache must not keep the table from loading: each build
        // would load again and fail again. The table goes on without it, and
        // the next save keeps the damaged file as its backup.
        try {
            LoadSaveCache(CacheFileName(path), false);
        } catch (const EDataError& error) {
            WriteLog(error.what(), 5);
        }
    }
    return true;
}

std::int32_t TestSplitPoint(std::int32_t maxIdx, int testPercent) {
    // In 64 bits: MaxIdx x 100 passes 2^31 from about 21.5 million rows on.
    return static_cast<std::int32_t>(std::int64_t{maxIdx} * (100 - testPercent) / 100);
}

void CheckTrainingRows(int testPercent) {
    const std::int64_t training = std::int64_t{BigData->MaxIdx} + 1;
    if (training > 0) return;
    const std::int64_t test = BigDataTest ? std::int64_t{BigDataTest->MaxIdx} + 1 : 0;
    throw EDataError(
        Format("Для обучения осталось %d строк из %d при тестовой выборке %d %%; "
               "уменьшите тестовую выборку",
               {training, training + test, std::int64_t{testPercent}}));
}

}  // namespace zelvan
