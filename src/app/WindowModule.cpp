#include "app/WindowModule.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zelvan {

namespace {

// The folders the dynamic loader searches for the program's own libraries:
// its run path first, with $ORIGIN in place. A sanitizer's dlopen (its
// interceptor) would search for its own library's instead, so the module is
// looked up here and loaded by its full path.
std::vector<std::string> LibraryFolders() {
    std::vector<std::string> folders;
    void* program = ::dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
    const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
        static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
    if (!info) return folders;
    *info = size;
    if (::dlinfo(program, RTLD_DI_SERINFO, info.get()) != 0) return folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

}  // namespace

int RunWindowModule(int argc, char** argv) {
    // Loaded for good: the window's objects live until the program ends.
    void* module = nullptr;
    for (const std::string& folder : LibraryFolders()) {
        module = ::dlopen((folder + "/" + kWindowModuleFile).c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (module) break;
    }
    // Nowhere on the run path: the loader's own search, for its message.
    if (!module) module = ::dlopen(kWindowModuleFile, RTLD_NOW | RTLD_GLOBAL);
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
