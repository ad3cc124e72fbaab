#pragma once

#include <string>
#include <vector>

namespace zelvan {

struct TCommandLine {
    std::string csvPath;  // empty when no argument named an existing file
    bool autoStart = false;
};

// Every argument naming an existing file is the CSV path (the last one wins);
// "-autostart" or "/autostart", in any letter case, asks for an unattended run.
// A switch text stays in force for the arguments after it.
TCommandLine ParseCmdLine(const std::vector<std::string>& arguments);

}  // namespace zelvan
