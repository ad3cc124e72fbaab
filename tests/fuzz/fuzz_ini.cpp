// Reads a settings file of arbitrary bytes as the program does at start and
// applies its parameter list. Whatever the bytes, every parameter ends within
// its bounds, and the settings written back read the same again (but for
// what the file's line-break mark cannot tell apart).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "app/AppSettings.h"
#include "app/ParamList.h"
#include "base/funcU.h"
#include "tree/BuildParams.h"

using namespace zelvan;

namespace {

bool SameSettings(const TAppSettings& a, const TAppSettings& b) {
    return a.top == b.top && a.left == b.left && a.Width == b.Width && a.Height == b.Height &&
           a.memoParams == b.memoParams && a.UseFastDat == b.UseFastDat &&
           a.CheckBoxCached == b.CheckBoxCached && a.LogZoom == b.LogZoom && a.FontSize == b.FontSize &&
           a.LogLevel2Screen == b.LogLevel2Screen && a.FileName == b.FileName && a.TestSize == b.TestSize &&
           a.ValLst1.Text() == b.ValLst1.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzz::ScratchDir();
    const std::string file = dir + "/input.ini";
    fuzz::WriteBytes(file, data, size);

    TAppSettings read;
    read.Exchange(file, false);
    LewelLog2File = 100;  // the file may ask for a log nobody reads
    ApplyParams(read.ValLst1);
    for (const TBuildParam& param : BuildParamTable) {
        const double value =
            param.Kind() == TParamKind::Int ? param.Global.Int->load() : param.Global.Real->load();
        if (!(value >= LowerBound(param) && value <= param.Max)) std::abort();
    }

    // The file marks line breaks inside a value with "&cRlF&", so a value that
    // holds part of that mark next to a line break cannot come back as it was.
    if (read.ValLst1.Text().find("&cRlF") != std::string::npos ||
        read.memoParams.find("&cRlF") != std::string::npos)
        return 0;
    const std::string copy = dir + "/copy.ini";
    std::remove(copy.c_str());
    read.Exchange(copy, true);
    TAppSettings again;
    again.Exchange(copy, false);
    LewelLog2File = 100;
    if (!SameSettings(read, again)) std::abort();
    return 0;
}
