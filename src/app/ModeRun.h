#pragma once

// The window-free modes, "build", "factory" and "import": from the command
// line to the exit status. The first two run the same load step, build run
// and factory as the window, with no window, no display and no Qt; import
// converts a table for them.

#include <string>
#include <vector>

namespace zelvan {

// Exit statuses of the modes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the mode the first argument names (CommandMode); the arguments are
// those after the program name. Results go to standard output, log lines and
// usage errors to standard error.
int RunMode(const std::vector<std::string>& arguments);

}  // namespace zelvan
