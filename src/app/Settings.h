#pragma once

// What the settings file holds, as data the window goes through when it
// reads its settings at start and writes them at closing, and the two limits
// that live only in the settings file.

#include <array>
#include <cstdint>
#include <string_view>

namespace zelvan {

// Number of numbered backups kept of "TreeResult.pas".
inline std::int32_t OutputFileBackupCount = 140;
// Largest number of entries written to the regression cache file.
inline std::int32_t maxMLRCacheSize = 1500;

enum class TSettingType {
    Integer,
    // An integer kept in a signed 8-bit field: only its low 8 bits count.
    SignedByte,
    Boolean,
    String,
};

struct TSettingKey {
    std::string_view Section;
    std::string_view Key;
    TSettingType Type;
};

// Every key, in the order in which the settings are read and written.
inline constexpr std::array<TSettingKey, 17> SettingKeys{{
    {"Form", "top", TSettingType::Integer},
    {"Form", "left", TSettingType::Integer},
    {"Form", "Width", TSettingType::Integer},
    {"Form", "Height", TSettingType::Integer},
    {"Form", "memoParams", TSettingType::String},
    {"Form", "UseFastDat", TSettingType::Boolean},
    {"Form", "CheckBoxCached", TSettingType::Boolean},
    {"Form", "LogZoom", TSettingType::Integer},
    {"Form", "Font.Size", TSettingType::Integer},
    {"Form", "LewelLog2File", TSettingType::Integer},
    {"Form", "MaximumLogSize", TSettingType::Integer},
    {"Form", "LogLevel2Screen", TSettingType::SignedByte},
    {"Param", "FileName", TSettingType::String},
    {"Param", "TestSize", TSettingType::Integer},
    {"Param", "ValLst1Text", TSettingType::String},
    {"Param", "maxMLRCacheSize", TSettingType::Integer},
    {"Param", "OutputFileBackupCount", TSettingType::Integer},
}};

}  // namespace zelvan
