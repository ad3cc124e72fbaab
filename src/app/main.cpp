// ZelvanTreeBuild build|factory TABLE.csv [options], ZelvanTreeBuild import
// IN.csv OUT.csv [options] and ZelvanTreeBuild predict TreeResult.json
// TABLE.csv [options]: the window-free modes (app/ModeRun.h). ZelvanTreeBuild
// [FILE.csv] [-autostart]: the main window, from its own module
// (app/WindowModule.h), so that the modes never load Qt. --help, -h and
// --version print their text and exit without a window; a first argument
// that is no mode, no switch and no existing file is a usage error.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ModeOptions.h"
#include "app/ModeRun.h"
#include "app/WindowModule.h"

using namespace zelvan;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (CommandMode(arguments)) return RunMode(arguments);
    if (const std::optional<std::string> info = CommandLineInfo(arguments)) {
        std::cout << *info;
        return 0;
    }
    if (const std::optional<std::string> mistake = FirstArgumentMistake(arguments)) {
        std::cerr << *mistake;
        return kExitUsage;
    }
    return RunWindowModule(argc, argv);
}
