/*
 * Collects chunks in one buffer until finish hands the picture out and resets the state.
 */
#include "pictureassembly.h"

#include "wire.h"

PictureAssembly::PictureAssembly()
{
    bytes_.reserve(Wire::kMaxFrameSize);
}

void PictureAssembly::add(const char *data, int length)
{
    if (dropped_)
        return;
    // A picture of exactly kMaxFrameSize bytes is still accepted.
    if (static_cast<int>(bytes_.size()) + length > Wire::kMaxFrameSize) {
        dropped_ = true;
        bytes_.clear();
    } else {
        bytes_.insert(bytes_.end(), data, data + length);
    }
}

std::vector<char> PictureAssembly::finish()
{
    std::vector<char> picture;
    if (!dropped_)
        picture.assign(bytes_.begin(), bytes_.end());
    // The picture was copied out, not moved, so bytes_ keeps its reserved capacity for the next
    // one.
    clear();
    return picture;
}

void PictureAssembly::clear()
{
    bytes_.clear();
    dropped_ = false;
}
