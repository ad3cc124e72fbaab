/*
 * Points the lower layers' shared hooks at one front end, then clears the two callbacks, but not
 * the version text, on destruction.
 */
#include "app/ProgramHooks.h"

#include <utility>

#include "app/BuildRun.h"
#include "base/funcU.h"
#include "tree/TreeStore.h"

namespace zelvan {

TProgramHooks::TProgramHooks(TLog log) {
    LogCallback = std::move(log);
    VersionText = GetFileVersionText(ExecutablePath());
    OnDobavkaPravilnih = DobavkaPravilnih;
}

TProgramHooks::~TProgramHooks() {
    OnDobavkaPravilnih = nullptr;
    LogCallback = nullptr;
}

}  // namespace zelvan
