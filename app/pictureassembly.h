#pragma once

// A shared document picture (message type 31) put together from its chunks.
// The picture never grows past Wire::kMaxFrameSize: one that would is
// dropped whole, with the rest of its chunks up to its last one.
//
// Threads: the receive thread (the dispatcher) only; tests look at it
// between messages.

#include <cstddef>
#include <vector>

class PictureAssembly
{
public:
    PictureAssembly();
    // Adds a chunk's bytes (nothing once the picture was dropped).
    void add(const char *data, int length);
    // At the last chunk: the whole picture's bytes, empty when it was
    // dropped or had none. The next picture starts clean.
    std::vector<char> finish();
    // Forgets a picture under way.
    void clear();
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

private:
    std::vector<char> bytes_;
    bool dropped_ = false;
};
