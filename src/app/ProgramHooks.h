#pragma once

// The program's hooks into the lower layers, held by one front end (the
// window, a window-free mode) for its lifetime: the log's callback, the leaf
// notification behind the progress report and the version text that the log
// and the results name. Installed together, removed together.

#include <functional>
#include <string>

namespace zelvan {

class TProgramHooks {
public:
    using TLog = std::function<void(const std::string& text, int level)>;

    // Every logged message also goes to `log`; leaves report the running
    // count of correctly classified rows; VersionText is the program's.
    explicit TProgramHooks(TLog log);
    // Neither the log callback nor the leaf notification outlives its front end.
    ~TProgramHooks();

    TProgramHooks(const TProgramHooks&) = delete;
    TProgramHooks& operator=(const TProgramHooks&) = delete;
};

}  // namespace zelvan
