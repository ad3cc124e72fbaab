/*
 * Turns the program's argument list into three separate answers: the table and autostart flag to
 * run with, an error text for an unusable first argument, and the help or version text. The
 * functions keep no state between calls and neither print nor exit; they return their answer to
 * the caller. Parsing and the first-argument check share one test for what a switch is, and both
 * look at the disk, so a relative path is judged against the current directory at the time of the
 * call.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "app/ModeOptions.h"
#include "base/Utf16.h"
#include "base/Version.h"

namespace zelvan {

namespace {

// An absolute path starts like a switch; only "/autostart" is one.
bool IsSwitch(const std::string& argument) {
    // Any leading dash counts, even on an unknown switch. The slash test must come before
    // substr(1), which throws on an empty string. "/AutoStart" is a switch, "/data/t.csv" is not.
    return argument.starts_with('-') ||
           (argument.starts_with('/') && LowerCaseText(argument.substr(1)) == "autostart");
}

}  // namespace

// Arguments are taken in any order and the last one of a kind wins: with two existing files,
// csvPath is the second.
TCommandLine ParseCmdLine(const std::vector<std::string>& arguments) {
    TCommandLine result;
    std::string switchText;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // The file test comes first, so an existing file is the table even if its name begins with
        // a dash. The error_code overload makes a path that cannot be examined count as no file
        // instead of throwing.
        if (std::filesystem::is_regular_file(argument, error)) {
            result.csvPath = argument;
            continue;
        }
        // A missing "/data/t.csv" also lands here as "data/t.csv"; that matches no switch name,
        // and the next line still records the path as missing.
        if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) switchText = argument.substr(1);
        if (!IsSwitch(argument)) result.missingPath = argument;
        if (LowerCaseText(switchText) == "autostart") result.autoStart = true;
    }
    return result;
}

namespace {

// The modes, file names and limits are typed in by hand, so a change to any of them elsewhere has
// to be repeated here.
constexpr const char* kUsage =
    "Usage: ZelvanTreeBuild [FILE.csv] [-autostart]\n"
    "       ZelvanTreeBuild build TABLE.csv [options]\n"
    "       ZelvanTreeBuild factory TABLE.csv --attempts N --test-share PCT [options]\n"
    "       ZelvanTreeBuild import IN.csv OUT.csv [options]\n"
    "       ZelvanTreeBuild predict TreeResult.json TABLE.csv [options]\n"
    "       ZelvanTreeBuild --help | -h | --version\n"
    "\n"
    "Grows a binary decision tree from a CSV table and writes it as Pascal source.\n"
    "The build and factory modes run without a window, for scripts and job\n"
    "runners; import turns a table as R, pandas or a spreadsheet write it into\n"
    "this format, and predict applies a tree written as data to a table's rows.\n"
    "ZelvanTreeBuild build --help, factory --help, import --help and predict\n"
    "--help tell their options.\n"
    "\n"
    "  FILE.csv     the table: column names, then the cost of each column, then one\n"
    "               example per line; the last column is the class (0..255).\n"
    "               Replaces the table remembered in the settings.\n"
    "  -autostart   run unattended (also /autostart, any letter case): load the\n"
    "               table, build, write the result and close. Without a display\n"
    "               the window is not shown.\n"
    "  -h, --help   print this text and exit.\n"
    "  --version    print the version and exit.\n"
    "\n"
    "Files written:\n"
    "  TreeResult.pas             the tree, in the current directory, with numbered\n"
    "                             backups TreeResult.pas1.bak, 2.bak ...\n"
    "                             (OutputFileBackupCount in the settings, 0..10000)\n"
    "  TreeResult.report.txt      the report on the test rows, after a build with a\n"
    "                             test share; same place and backups\n"
    "  TreeResult.c, .py, .json   the tree as C, Python and data, with the C, Python\n"
    "                             and JSON options ([Form] ExportC, ExportPython,\n"
    "                             ExportJson); same place and backups\n"
    "  TreeResult.lock            held while a build writes those files, so that\n"
    "                             builds sharing the folder take turns\n"
    "  FILE.dat, FILE.cache, FILE.MLRCache\n"
    "                             beside the table: its binary copy and the caches\n"
    "  ZelvanTreeBuild.ini, .log  the settings and the log, beside the program;\n"
    "                             when its folder cannot be written, the log goes\n"
    "                             to $XDG_STATE_HOME/ZelvanTreeBuild (default\n"
    "                             ~/.local/state/ZelvanTreeBuild) and the settings\n"
    "                             to $XDG_CONFIG_HOME/ZelvanTreeBuild (default\n"
    "                             ~/.config/ZelvanTreeBuild)\n"
    "Every file is replaced whole: a full disk leaves the previous one intact.\n"
    "\n"
    "Exit status of an unattended run:\n"
    "  0  TreeResult.pas and every file asked for beside it were written (its\n"
    "     text is also printed)\n"
    "  1  one was not: a missing or unreadable table, a failed build, a file that\n"
    "     could not be written, or a stop by SIGINT or SIGTERM\n"
    "  2  the first argument is no mode, no switch and no existing file\n";

}  // namespace

std::optional<std::string> FirstArgumentMistake(const std::vector<std::string>& arguments) {
    // A mode name is accepted before the disk is consulted. Only the first argument is judged;
    // later ones pass unchecked.
    if (arguments.empty() || CommandMode(arguments)) return std::nullopt;
    const std::string& first = arguments.front();
    std::error_code error;
    if (IsSwitch(first) || std::filesystem::is_regular_file(first, error)) return std::nullopt;
    std::string text =
        "ZelvanTreeBuild: \"" + first + "\" is no mode, no switch and no existing file. The modes:\n";
    // Built from kModes, so a mode added there is listed here by itself.
    for (const TMode mode : kModes)
        text += "  " + ModeCommand(mode) + " " + ModeArguments(mode) + " [options]\n";
    return text + "Try 'ZelvanTreeBuild --help'.\n";
}

// Scans every position and the first match wins: "--version --help" gives the version. The match
// is exact, so "--HELP" gives none.
std::optional<std::string> CommandLineInfo(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return std::string(kUsage);
        if (argument == "--version")
            return "ZelvanTreeBuild " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                   "." + std::to_string(kVersionPatch) + "." + std::to_string(kVersionTweak) + "\n";
    }
    return std::nullopt;
}

}  // namespace zelvan
