#pragma once

// The window lives in a module of its own (ZelvanTreeBuildWindow) that the
// program loads only when it opens a window or runs unattended through it:
// the window-free modes never load Qt or its libraries. The module calls
// back into the program for everything below the window.

namespace zelvan {

// The module's file name, found through the program's run path: beside the
// program in the build tree, in lib/zelvantree-build when installed.
inline constexpr const char* kWindowModuleFile = "libZelvanTreeBuildWindow.so";
// Its entry: the window's main() with the whole command line.
inline constexpr const char* kWindowModuleEntry = "ZelvanRunWindow";
using TWindowModuleEntry = int (*)(int argc, char** argv);

// Loads the module and runs the window. A module that cannot be loaded is
// reported on standard error and gives status 1.
int RunWindowModule(int argc, char** argv);

}  // namespace zelvan
