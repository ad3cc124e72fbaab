#include "app/ScreenLogRing.h"

namespace zelvan {

int TScreenLogRing::Put(const std::string& text, std::uint8_t level) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int slot = LogPointer_;
    LogPointer_ = slot + 1 > kSlots - 1 ? 0 : slot + 1;
    LogMsg_[static_cast<std::size_t>(slot)] = text;
    LogMsgType_[static_cast<std::size_t>(slot)] = level;
    return slot;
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
