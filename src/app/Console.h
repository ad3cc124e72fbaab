#pragma once

// The console of the window-free modes: log lines from a chosen level up on
// standard error, and, on a terminal, one progress line kept below them.

#include <mutex>
#include <string>

namespace zelvan {

class TConsole {
public:
    // Lines of minLevel and above are shown; the progress line only with
    // showProgress.
    TConsole(int minLevel, bool showProgress);
    // Leaves no progress line behind.
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    // A log line; from any thread.
    void Log(const std::string& text, int level);
    // Draws the progress line in place of the one shown.
    void Progress(const std::string& line);
    void ClearProgress();

private:
    // Writes the text to standard error at once; the caller holds lock_.
    static void Put(const std::string& text);

    std::mutex lock_;
    const int minLevel_;
    const bool showProgress_;
    // The progress line on the screen now; empty when none is.
    std::string shown_;
};

// Whether standard error is a terminal, where a progress line can be redrawn.
bool StandardErrorIsTerminal();

}  // namespace zelvan
