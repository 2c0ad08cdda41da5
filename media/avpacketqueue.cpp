/*
 * Passes packets between threads through a deque of heap-allocated AVPackets guarded by one SDL
 * mutex. enqueue moves the caller's reference into a packet of its own and signals; dequeue moves
 * it out again and frees the empty shell, so payloads are not copied. Seek markers travel through
 * the same queue and are told apart by the address of a static array.
 */
#include "avpacketqueue.h"

#include <SDL.h>

#include <cstdint>

namespace {
std::uint8_t kFlushText[] = "FLUSH";

class QueueLock
{
public:
    explicit QueueLock(SDL_mutex *mutex)
        : mutex_(mutex)
    {
        SDL_LockMutex(mutex_);
    }
    ~QueueLock() { SDL_UnlockMutex(mutex_); }
    QueueLock(const QueueLock &) = delete;
    QueueLock &operator=(const QueueLock &) = delete;

private:
    SDL_mutex *mutex_;
};
} // namespace

AvPacketQueue::AvPacketQueue()
    : mutex(SDL_CreateMutex())
    , cond(SDL_CreateCond())
{
}

AvPacketQueue::~AvPacketQueue()
{
    empty();
    SDL_DestroyCond(cond);
    SDL_DestroyMutex(mutex);
}

void AvPacketQueue::enqueue(AVPacket *packet)
{
    AVPacket *held = av_packet_alloc();
    if (!held) {
        // Running out of memory loses the packet, yet the caller still gets it back blank.
        av_packet_unref(packet);
        return;
    }
    av_packet_move_ref(held, packet);
    QueueLock lock(mutex);
    packets.push_back(held);
    SDL_CondSignal(cond);
}

bool AvPacketQueue::dequeue(AVPacket *out, bool block)
{
    AVPacket *first = nullptr;
    {
        QueueLock lock(mutex);
        while (packets.empty()) {
            // An abort counts only once the queue is empty: packets still waiting are handed out
            // first.
            if (!block || aborted_)
                return false;
            SDL_CondWait(cond, mutex);
        }
        first = packets.front();
        packets.pop_front();
    }
    av_packet_move_ref(out, first);
    av_packet_free(&first);
    return true;
}

void AvPacketQueue::empty()
{
    std::deque<AVPacket *> removed;
    {
        QueueLock lock(mutex);
        // Swapping under the lock lets the payloads be freed without holding it.
        removed.swap(packets);
    }
    for (AVPacket *packet : removed)
        av_packet_free(&packet);
}

int AvPacketQueue::queueSize() const
{
    QueueLock lock(mutex);
    return static_cast<int>(packets.size());
}

void AvPacketQueue::abort()
{
    QueueLock lock(mutex);
    aborted_ = true;
    SDL_CondBroadcast(cond);
}

void AvPacketQueue::makeFlushPacket(AVPacket *packet, int seekNumber)
{
    av_packet_unref(packet);
    // The marker has no buffer reference, so a later unref leaves the static array alone.
    packet->data = kFlushText;
    packet->size = 0;
    // A payload-less marker has no byte position of its own.
    packet->pos = seekNumber;
}

int AvPacketQueue::seekNumberOf(const AVPacket *flushPacket)
{
    return static_cast<int>(flushPacket->pos);
}

bool AvPacketQueue::isFlushPacket(const AVPacket *packet)
{
    return packet && packet->data == kFlushText;
}
