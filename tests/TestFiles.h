#pragma once

// Whole-file reads and writes for tests, byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zelvan::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void PutFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace zelvan::testing
