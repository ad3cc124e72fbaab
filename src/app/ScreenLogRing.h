#pragma once

// The ring of the screen log: every thread that logs puts its message into
// the next of 1201 slots; the window takes what is new on its own thread.
// Messages are shown in batches: only the message that finds nothing waiting
// wakes the window, and the window takes every waiting message at once.
// Logging never waits for the window. When more than 1201 messages arrive
// between two takes, the oldest waiting one is moved out of its slot to a
// spill list before the slot is reused, so every message is still shown once
// and in order; the spill list lives only until the next take.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zelvan {

class TScreenLogRing {
public:
    static constexpr int kSlots = 1201;

    struct TEntry {
        std::string Text;
        std::uint8_t Level = 0;
    };

    struct TPut {
        int Slot = 0;
        // Nothing was waiting: the caller must wake the window.
        bool Wake = false;
    };

    // Takes the next slot, fills it and returns its index. Claiming and
    // filling happen under one lock, so no two threads take one slot and no
    // reader sees a half-filled one.
    TPut Put(const std::string& text, std::uint8_t level);
    // Every message put since the previous take, oldest first. The slots keep
    // their texts; the next Put wakes the window again.
    std::vector<TEntry> TakeWaiting();
    // A copy of the slot as it is now.
    TEntry Read(int slot) const;
    // The slot the next message takes.
    int LogPointer() const;

private:
    mutable std::mutex mutex_;
    std::array<std::string, kSlots> LogMsg_;
    std::array<std::uint8_t, kSlots> LogMsgType_{};
    int LogPointer_ = 0;
    // Messages put and not yet taken that are still in their slots: the ones
    // just before LogPointer_.
    int waiting_ = 0;
    // Older waiting messages whose slots were needed again.
    std::vector<TEntry> spilled_;
};

}  // namespace zelvan
