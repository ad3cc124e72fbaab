#pragma once

// The ring of the screen log: every thread that logs puts its message into
// the next of 1201 slots and tells the window the slot's number; the window
// reads the slot later on its own thread. A slot may by then hold a newer
// message when more than 1201 arrived faster than the window showed them.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace zelvan {

class TScreenLogRing {
public:
    static constexpr int kSlots = 1201;

    struct TEntry {
        std::string Text;
        std::uint8_t Level = 0;
    };

    // Takes the next slot, fills it and returns its index. Claiming and
    // filling happen under one lock, so no two threads take one slot and no
    // reader sees a half-filled one.
    int Put(const std::string& text, std::uint8_t level);
    // A copy of the slot as it is now.
    TEntry Read(int slot) const;
    // The slot the next message takes.
    int LogPointer() const;

private:
    mutable std::mutex mutex_;
    std::array<std::string, kSlots> LogMsg_;
    std::array<std::uint8_t, kSlots> LogMsgType_{};
    int LogPointer_ = 0;
};

}  // namespace zelvan
