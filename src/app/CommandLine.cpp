#include "app/CommandLine.h"

#include <filesystem>

#include "base/Utf16.h"

namespace zelvan {

TCommandLine ParseCmdLine(const std::vector<std::string>& arguments) {
    TCommandLine result;
    std::string switchText;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (std::filesystem::is_regular_file(argument, error)) {
            result.csvPath = argument;
            continue;
        }
        if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) switchText = argument.substr(1);
        if (LowerCaseText(switchText) == "autostart") result.autoStart = true;
    }
    return result;
}

}  // namespace zelvan
