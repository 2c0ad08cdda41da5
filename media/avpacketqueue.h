#pragma once

// The packet queue between the movie player's reader and its decoders.
//
// Threads: the reader enqueues, the video thread or the audio callback
// dequeues, the reader empties it on a seek and the GUI thread at a new
// movie. Every access takes the queue's SDL mutex; the condition wakes a
// blocking dequeue.

#include <deque>

extern "C" {
#include <libavcodec/packet.h>
}

struct SDL_mutex;
struct SDL_cond;

class AvPacketQueue
{
public:
    AvPacketQueue();
    ~AvPacketQueue();
    AvPacketQueue(const AvPacketQueue &) = delete;
    AvPacketQueue &operator=(const AvPacketQueue &) = delete;

    // Takes the packet's reference over: packet is left blank.
    void enqueue(AVPacket *packet);
    // Moves the first packet into out (which must be blank). Without block it
    // returns false at once on an empty queue and leaves out untouched; with
    // block it waits until a packet is there or abort() is called.
    bool dequeue(AVPacket *out, bool block);
    // Removes every packet and releases its data.
    void empty();
    int queueSize() const;
    // Wakes every blocked dequeue for good (the queue's owner is stopping).
    void abort();

    // The marker of a seek in both queues: a packet without payload whose
    // data points at "FLUSH". Recognised by its data pointer, never by the
    // bytes (a real packet may begin with them). It carries the number of
    // the seek it marks.
    static void makeFlushPacket(AVPacket *packet, int seekNumber = 0);
    static bool isFlushPacket(const AVPacket *packet);
    static int seekNumberOf(const AVPacket *flushPacket);

private:
    std::deque<AVPacket *> packets;
    SDL_mutex *mutex = nullptr;
    SDL_cond *cond = nullptr;
    bool aborted_ = false;
};
