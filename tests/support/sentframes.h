#pragma once

// Records the frames the session sends instead of sending them; the session
// counts as connected meanwhile. Frames may be sent from any thread.
//
//   SentFrames sent;
//   window->OpenConfSetting();
//   EXPECT_EQ(sent.ofType(Wire::DepartmentList).size(), 1u);

#include "zembrica.h"
#include "wire.h"

#include <QByteArray>

#include <mutex>
#include <vector>

class SentFrames
{
public:
    struct Frame {
        int type = 0;
        QByteArray payload;
    };

    SentFrames()
    {
        zembrica->setFrameSender([this](const char *data, int size) {
            if (size >= Wire::kHeadSize) {
                std::lock_guard<std::mutex> lock(mutex_);
                frames_.push_back({static_cast<unsigned char>(data[8]), QByteArray(data + 9, size - 9)});
            }
            return size;
        });
    }
    ~SentFrames()
    {
        zembrica->setFrameSender(nullptr);
    }
    SentFrames(const SentFrames &) = delete;
    SentFrames &operator=(const SentFrames &) = delete;

    std::vector<Frame> all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    std::vector<Frame> ofType(int type) const
    {
        std::vector<Frame> chosen;
        for (const Frame &frame : all()) {
            if (frame.type == type)
                chosen.push_back(frame);
        }
        return chosen;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
};
