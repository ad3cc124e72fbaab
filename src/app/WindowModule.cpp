#include "app/WindowModule.h"

#include <dlfcn.h>

#include <iostream>

namespace zelvan {

int RunWindowModule(int argc, char** argv) {
    // Loaded for good: the window's objects live until the program ends.
    void* module = ::dlopen(kWindowModuleFile, RTLD_NOW | RTLD_GLOBAL);
    const auto entry =
        module ? reinterpret_cast<TWindowModuleEntry>(::dlsym(module, kWindowModuleEntry)) : nullptr;
    if (!entry) {
        const char* reason = ::dlerror();
        std::cerr << "ZelvanTreeBuild: the window cannot be loaded: " << (reason ? reason : kWindowModuleFile)
                  << "\n";
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace zelvan
