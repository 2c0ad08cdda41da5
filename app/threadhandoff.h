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
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

#include <utility>

namespace ThreadHandoff {

#if defined(__SANITIZE_THREAD__)
inline char queueToken;
// Before the call is queued, on the queuing thread.
inline void release() { __tsan_release(&queueToken); }
// First thing in the queued call, on the GUI thread.
inline void acquire() { __tsan_acquire(&queueToken); }
// The same for one hand-over of its own, such as the end of a QThread's run
// (released last thing in run) seen by QThread::wait (acquired after it).
inline void release(const void *token) { __tsan_release(const_cast<void *>(token)); }
inline void acquire(const void *token) { __tsan_acquire(const_cast<void *>(token)); }
#else
inline void release() {}
inline void acquire() {}
inline void release(const void *) {}
inline void acquire(const void *) {}
#endif

// Queues a call through Qt (queueIt does the invokeMethod): everything this
// thread did before happens before the call runs, which starts with
// acquire(). Qt copies the call into its queue under its own lock; that
// copying is not watched.
template <typename QueueIt>
void queue(QueueIt &&queueIt)
{
    release();
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_begin();
#endif
    std::forward<QueueIt>(queueIt)();
#if defined(__SANITIZE_THREAD__)
    __tsan_ignore_thread_end();
#endif
}

} // namespace ThreadHandoff
