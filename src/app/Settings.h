#pragma once

// The one limit of the build run that lives only in the settings file.

#include <atomic>
#include <cstdint>

namespace zelvan {

// Number of numbered backups kept of "TreeResult.pas". The build thread reads
// it when it writes the result; closing the window writes it back.
inline std::atomic<std::int32_t> OutputFileBackupCount{140};
// Its upper bound; the lower one is 0.
inline constexpr std::int32_t kMaxOutputFileBackups = 10000;

}  // namespace zelvan
