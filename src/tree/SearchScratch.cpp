#include "tree/SearchScratch.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/UsableCpus.h"
#include "data/RowTable.h"

namespace zelvan {

namespace {

struct TBuffer {
    void* memory;
    std::size_t bytes;
    std::size_t resident;  // as TSearchScratch::resident_
};

// The buffers kept for the next request. What is still kept when the
// program ends goes back with the pool: a caller that builds without
// releasing at the end (a test, a tool) leaves nothing behind.
struct TKeptBuffers : std::vector<TBuffer> {
    ~TKeptBuffers() {
        for (const TBuffer& buffer : *this) FreeRowListMemory(buffer.memory, buffer.bytes);
    }
};

std::mutex PoolLock;
TKeptBuffers Kept;

// The cores the process may use, at least two.
std::size_t Cores() { return std::max(2u, UsableCpus()); }

// Each scoring turn holds a group's keys and its sort buffers, and any
// thread may divide a node meanwhile: the pool keeps four buffers a core,
// and gives back what more threads than that return at once. Nor does it
// keep more than twice the largest buffer lent since the last release: the
// top nodes' buffers, all of the largest sizes, would otherwise lie idle
// beside the ones their division and children take.
std::size_t MaxKept() { return 4 * Cores(); }
std::size_t LargestLent = 0;

std::size_t KeptBytes() {
    std::size_t bytes = 0;
    for (const TBuffer& buffer : Kept) bytes += buffer.bytes;
    return bytes;
}

// The machine's cores as turns to score. Preferred threads take a free turn
// before any other waiting thread; each kind wakes one thread at a time.
class TTurns {
public:
    void Acquire(bool preferred) {
        std::unique_lock<std::mutex> lock(lock_);
        ++waiting_;
        if (preferred) {
            ++preferredWaiting_;
            preferredWait_.wait(lock, [this] { return free_ > 0; });
            --preferredWaiting_;
        } else {
            otherWait_.wait(lock, [this] { return free_ > 0 && preferredWaiting_ == 0; });
        }
        --waiting_;
        --free_;
        if (free_ > 0) WakeOne();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(lock_);
        ++free_;
        WakeOne();
    }
    std::size_t Waiting() {
        std::lock_guard<std::mutex> lock(lock_);
        return waiting_;
    }

private:
    void WakeOne() {
        if (preferredWaiting_ > 0) {
            preferredWait_.notify_one();
        } else {
            otherWait_.notify_one();
        }
    }

    std::mutex lock_;
    std::condition_variable preferredWait_;
    std::condition_variable otherWait_;
    std::size_t free_ = Cores();
    std::size_t preferredWaiting_ = 0;
    std::size_t waiting_ = 0;
};

TTurns& Turns() {
    static TTurns turns;
    return turns;
}

thread_local bool HoldsTurn = false;

}  // namespace

unsigned ScoringTurns() { return static_cast<unsigned>(Cores()); }

std::size_t ThreadsWaitingForATurn() { return Turns().Waiting(); }

TScoringTurn::TScoringTurn(bool preferred) {
    if (HoldsTurn) return;
    Turns().Acquire(preferred);
    HoldsTurn = true;
    taken_ = true;
}

TScoringTurn::~TScoringTurn() {
    if (!taken_) return;
    HoldsTurn = false;
    Turns().Release();
}

TSearchScratch::TSearchScratch(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    TBuffer grown{nullptr, 0, 0};
    {
        std::lock_guard<std::mutex> lock(PoolLock);
        // The smallest kept buffer that is large enough; else the largest
        // one, replaced by one of the size asked for.
        auto best = Kept.end();
        for (auto it = Kept.begin(); it != Kept.end(); ++it) {
            if (it->bytes >= bytes && (best == Kept.end() || it->bytes < best->bytes)) best = it;
        }
        if (best != Kept.end()) {
            memory_ = best->memory;
            bytes_ = best->bytes;
            resident_ = best->resident;
            Kept.erase(best);
        } else if (!Kept.empty()) {
            const auto largest =
                std::max_element(Kept.begin(), Kept.end(),
                                 [](const TBuffer& a, const TBuffer& b) { return a.bytes < b.bytes; });
            grown = *largest;
            Kept.erase(largest);
        }
    }
    if (memory_ != nullptr) {
        // A buffer well above the request would keep the pages of a larger
        // node resident beside the buffers of its children: those past the
        // request go back, and come again zeroed should a larger request
        // take the buffer.
        if (resident_ / 2 > bytes) {
            DiscardRowListTail(memory_, bytes, resident_);
            resident_ = bytes;
        }
        resident_ = std::max(resident_, bytes);
        return;
    }
    FreeRowListMemory(grown.memory, grown.bytes);
    memory_ = AllocateRowListMemory(bytes);
    bytes_ = bytes;
    resident_ = bytes;
}

TSearchScratch::~TSearchScratch() {
    std::vector<TBuffer> surplus;
    {
        std::lock_guard<std::mutex> lock(PoolLock);
        Kept.push_back({memory_, bytes_, resident_});
        LargestLent = std::max(LargestLent, bytes_);
        while (Kept.size() > MaxKept() || KeptBytes() > 2 * LargestLent) {
            const auto smallest =
                std::min_element(Kept.begin(), Kept.end(),
                                 [](const TBuffer& a, const TBuffer& b) { return a.bytes < b.bytes; });
            surplus.push_back(*smallest);
            Kept.erase(smallest);
        }
    }
    for (const TBuffer& buffer : surplus) FreeRowListMemory(buffer.memory, buffer.bytes);
}

void ReleaseSearchScratch() {
    std::vector<TBuffer> released;
    {
        std::lock_guard<std::mutex> lock(PoolLock);
        released.swap(Kept);
        LargestLent = 0;
    }
    for (const TBuffer& buffer : released) FreeRowListMemory(buffer.memory, buffer.bytes);
}

void TrimSearchScratch(std::size_t bytes) {
    std::vector<TBuffer> released;
    {
        std::lock_guard<std::mutex> lock(PoolLock);
        std::size_t freed = 0;
        while (freed < bytes && !Kept.empty()) {
            const auto largest =
                std::max_element(Kept.begin(), Kept.end(),
                                 [](const TBuffer& a, const TBuffer& b) { return a.bytes < b.bytes; });
            freed += largest->resident;
            released.push_back(*largest);
            Kept.erase(largest);
        }
    }
    for (const TBuffer& buffer : released) FreeRowListMemory(buffer.memory, buffer.bytes);
}

std::size_t KeptSearchScratchBytes() {
    std::lock_guard<std::mutex> lock(PoolLock);
    return KeptBytes();
}

}  // namespace zelvan
