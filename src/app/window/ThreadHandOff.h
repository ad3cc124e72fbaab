#pragma once

// Build threads hand events to the window through Qt's posted-event queue.
// Qt is not built with ThreadSanitizer, so the sanitizer cannot see the lock
// that orders the hand-over; these two calls tell it, and do nothing in
// other builds.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace zelvan {

// On the posting thread, after the object is complete and before it is posted.
inline void ReleaseToWindow([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(object));
#endif
}

// On the window's thread, before the object is read.
inline void AcquireOnWindow([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(object));
#endif
}

}  // namespace zelvan
