#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvan {

struct TCommandLine {
    std::string csvPath;  // empty when no argument named an existing file
    bool autoStart = false;
    // The last argument that is no switch and names no existing file: in an
    // unattended run, a table that does not exist.
    std::string missingPath;
};

// Every argument naming an existing file is the CSV path (the last one wins);
// "-autostart" or "/autostart", in any letter case, asks for an unattended run.
// A switch text stays in force for the arguments after it.
TCommandLine ParseCmdLine(const std::vector<std::string>& arguments);

// The complaint, with the modes listed, about a first argument that is no
// mode, no switch and no existing file (a mistyped mode); nothing when the
// command line may open the window. A window nobody sees would never end.
std::optional<std::string> FirstArgumentMistake(const std::vector<std::string>& arguments);

// What --help or -h (how to run the program) or --version (its version)
// asks to print before any window exists; nothing when neither is given.
std::optional<std::string> CommandLineInfo(const std::vector<std::string>& arguments);

}  // namespace zelvan
