#include "app/LoadStep.h"

#include <filesystem>

#include "base/Random.h"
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
    // Test rows of an earlier table must never be measured against this one,
    // also when this load fails or has no test share.
    BigDataTest.reset();
    if (!BigData) BigData = std::make_unique<TBigData>();
    BigData->LoadData(path, options.useDat);
    CheckClassColumn();
    if (memoLine) memoLine("Файл " + path + " загружен.");

    if (options.testPercent > 0) {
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
        LoadSaveCache(CacheFileName(path), false);
    }
    return true;
}

std::int32_t TestSplitPoint(std::int32_t maxIdx, int testPercent) {
    // In 64 bits: MaxIdx x 100 passes 2^31 from about 21.5 million rows on.
    return static_cast<std::int32_t>(std::int64_t{maxIdx} * (100 - testPercent) / 100);
}

}  // namespace zelvan
