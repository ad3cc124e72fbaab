// ZelvanTreeBuild -autostart FILE.csv: loads the table, builds the tree, writes
// "TreeResult.pas" in the current directory and ends. Settings come from
// ZelvanTreeBuild.ini beside the executable and are saved there at the end.
// Exit status 0 when the result file was written, 1 otherwise (also after
// SIGINT or SIGTERM, which stop the build like closing the window).

#include <iostream>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Unattended.h"
#include "base/funcU.h"

using namespace zelvan;

int main(int argc, char** argv) {
    // Notices and results to standard output, warnings and errors to standard
    // error, as well as to the log file. Build threads log at the same time:
    // each line goes out in one piece.
    LogCallback = [](const std::string& text, int level) {
        if (level >= 4)
            std::cerr << (text + '\n');
        else if (level >= 1)
            std::cout << (text + '\n');
    };
    VersionText = GetFileVersionText(ExecutablePath());

    TStopSignals stopSignals;
    return RunUnattended(std::vector<std::string>(argv + 1, argv + argc), SettingsFileName(), std::cout);
}
