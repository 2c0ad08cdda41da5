#pragma once

// Qt's event queue hands a call from the thread that queues it to the GUI
// thread through locks that ThreadSanitizer cannot see (Qt is not built
// with it). The road to the GUI marks the hand-over itself: what a thread did
// before it queued a call happens before the call runs. In other builds
// these are empty.
//
// One token stands for the GUI thread's queue, as in Qt: everything queued
// before a call is handled happened before it.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace ThreadHandoff {

#if defined(__SANITIZE_THREAD__)
inline char queueToken;
// Before the call is queued, on the queuing thread.
inline void release() { __tsan_release(&queueToken); }
// First thing in the queued call, on the GUI thread.
inline void acquire() { __tsan_acquire(&queueToken); }
#else
inline void release() {}
inline void acquire() {}
#endif

} // namespace ThreadHandoff
