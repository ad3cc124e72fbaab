// ZelvanTreeBuild -autostart FILE.csv: loads the table, builds the tree, writes
// "TreeResult.pas" in the current directory and ends. Settings come from
// ZelvanTreeBuild.ini beside the executable and are saved there at the end.
// Exit status 0 when the result file was written, 1 otherwise.

#include <chrono>
#include <iostream>
#include <thread>

#include "app/AppSettings.h"
#include "app/BuildRun.h"
#include "app/CommandLine.h"
#include "base/funcU.h"
#include "tree/TreeStore.h"

using namespace zelvan;

int main(int argc, char** argv) {
    // Notices and results to standard output, warnings and errors to standard
    // error, as well as to the log file.
    LogCallback = [](const std::string& text, int level) {
        if (level >= 4)
            std::cerr << text << '\n';
        else if (level >= 1)
            std::cout << text << '\n';
    };
    VersionText = GetFileVersionText(ExecutablePath());

    TAppSettings settings;
    const std::string settingsFile = SettingsFileName();
    try {
        settings.Exchange(settingsFile, false);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
    }
    ApplyParams(settings.ValLst1);
    OnDobavkaPravilnih = DobavkaPravilnih;
    WriteLog("Программа стартовала [" + VersionText + "]", 1);

    const TCommandLine command = ParseCmdLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!command.autoStart) {
        std::cerr << "usage: ZelvanTreeBuild -autostart FILE.csv\n";
        return 2;
    }
    if (!command.csvPath.empty()) settings.FileName = command.csvPath;

    // Closing saves the settings whatever became of the build.
    auto saveSettings = [&settings, &settingsFile] {
        try {
            settings.Exchange(settingsFile, true);
        } catch (const std::exception& error) {
            WriteLog(std::string("Error: ") + error.what(), 4);
        }
    };

    TBuildRun run;
    run.Load = {settings.FileName, settings.UseFastDat, settings.TestSize};
    run.autoStart = true;
    try {
        run.BuildStep();
    } catch (const std::exception& error) {
        WriteLog(std::string("Error: ") + error.what(), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        saveSettings();
        return 1;
    }
    run.Begin();
    std::thread buildThread([&run] { run.Execute(); });
    buildThread.join();
    run.Finish();

    saveSettings();
    if (run.ResultWritten) std::cout << run.pas_text << '\n';
    return run.ResultWritten ? 0 : 1;
}
