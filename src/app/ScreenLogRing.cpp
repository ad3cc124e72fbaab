#include "app/ScreenLogRing.h"

#include <utility>

namespace zelvan {

TScreenLogRing::TPut TScreenLogRing::Put(const std::string& text, std::uint8_t level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int slot = LogPointer_;
    const bool wake = waiting_ == 0;
    LogPointer_ = slot + 1 > kSlots - 1 ? 0 : slot + 1;
    const auto index = static_cast<std::size_t>(slot);
    if (waiting_ == kSlots) {
        // The slot holds the oldest message the window has not taken yet.
        spilled_.push_back({std::move(LogMsg_[index]), LogMsgType_[index]});
    } else {
        ++waiting_;
    }
    LogMsg_[index] = text;
    LogMsgType_[index] = level;
    return {slot, wake};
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
