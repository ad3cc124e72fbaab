#pragma once

// Scratch files and a quiet log for the fuzz targets.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/funcU.h"

namespace zelvan::fuzz {

// A private directory for the run, removed at exit; the log goes there and
// only at a level no message reaches. The name lives in a plain array, which
// is still there when the exit handler runs.
inline const char* ScratchDir() {
    static char dir[] = "/tmp/zelvan-fuzz-XXXXXX";
    static const bool made = [] {
        if (::mkdtemp(dir) == nullptr) std::abort();
        LewelLog2File = 100;
        LogFilePath = std::string(dir) + "/fuzz.log";
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return true;
    }();
    (void)made;
    return dir;
}

inline void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace zelvan::fuzz
