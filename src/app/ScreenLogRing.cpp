#include "app/ScreenLogRing.h"

#include <utility>

namespace zelvan {

TScreenLogRing::TPut TScreenLogRing::Put(const std::string& text, std::uint8_t level) {
    // The copy is made, and the slot's old text freed, outside the lock: a
    // thread of low priority that holds it must not be preempted in the
    // allocator while the window's thread waits for it.
    std::string copy = text;
    TPut put;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        put = {LogPointer_, waiting_ == 0};
        LogPointer_ = put.Slot + 1 > kSlots - 1 ? 0 : put.Slot + 1;
        const auto index = static_cast<std::size_t>(put.Slot);
        if (waiting_ == kSlots) {
            // The slot holds the oldest message the window has not taken yet.
            spilled_.push_back({std::move(LogMsg_[index]), LogMsgType_[index]});
        } else {
            ++waiting_;
        }
        LogMsg_[index].swap(copy);
        LogMsgType_[index] = level;
    }
    return put;
}

std::vector<TScreenLogRing::TEntry> TScreenLogRing::TakeWaiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TEntry> entries = std::move(spilled_);
    spilled_.clear();
    entries.reserve(entries.size() + static_cast<std::size_t>(waiting_));
    for (int k = waiting_; k > 0; --k) {
        const auto index = static_cast<std::size_t>((LogPointer_ - k + kSlots) % kSlots);
        entries.push_back({LogMsg_[index], LogMsgType_[index]});
    }
    waiting_ = 0;
    return entries;
}

TScreenLogRing::TEntry TScreenLogRing::Read(int slot) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot < 0 || slot >= kSlots) return {};
    return {LogMsg_[static_cast<std::size_t>(slot)], LogMsgType_[static_cast<std::size_t>(slot)]};
}

int TScreenLogRing::LogPointer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return LogPointer_;
}

}  // namespace zelvan
