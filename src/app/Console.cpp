#include "app/Console.h"

#include <unistd.h>

#include "base/funcU.h"

namespace zelvan {

namespace {

// Back to the start of the line and erase it.
constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

TConsole::TConsole(int minLevel, bool showProgress) : minLevel_(minLevel), showProgress_(showProgress) {}

TConsole::~TConsole() { ClearProgress(); }

void TConsole::Put(const std::string& text) { WriteFully(STDERR_FILENO, text.data(), text.size()); }

void TConsole::Log(const std::string& text, int level) {
    if (level < minLevel_) return;
    std::lock_guard<std::mutex> hold(lock_);
    // The line goes above the progress line, which is drawn again below it.
    Put((shown_.empty() ? "" : kEraseLine) + text + "\n" + shown_);
}

void TConsole::Progress(const std::string& line) {
    if (!showProgress_) return;
    std::lock_guard<std::mutex> hold(lock_);
    shown_ = line;
    Put(kEraseLine + line);
}

void TConsole::ClearProgress() {
    std::lock_guard<std::mutex> hold(lock_);
    if (shown_.empty()) return;
    shown_.clear();
    Put(kEraseLine);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace zelvan
