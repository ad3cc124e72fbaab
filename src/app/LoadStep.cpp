#include "app/LoadStep.h"

#include <filesystem>

#include "base/funcU.h"
#include "data/BigDataUnit.h"
#include "data/DatTwin.h"
#include "data/SplitResultCache.h"

namespace zelvan {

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
    if (!BigData) BigData = std::make_unique<TBigData>();
    BigData->LoadData(path, options.useDat);
    CheckClassColumn();
    if (memoLine) memoLine("Файл " + path + " загружен.");

    if (options.testPercent > 0) {
        BigData->Shuffle();
        if (!BigDataTest) BigDataTest = std::make_unique<TBigData>();
        BigData->Split(BigData->MaxIdx * (100 - options.testPercent) / 100, *BigDataTest);
    }
    // Only the training rows are signed: after the split.
    if (options.cached) {
        BigData->BuildHashs();
        LoadSaveCache(CacheFileName(path), false);
    }
    return true;
}

}  // namespace zelvan
