#pragma once

// Where a movie's pictures are drawn: the chairman's movie player or a
// member's received-movie window. The windows are widgets, so the media
// library knows them only through this interface.

#include "mediasink.h"
#include "videopresenter.h"

#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

class MovieDisplay
{
public:
    virtual ~MovieDisplay() = default;
    // Called on a movie thread with a YUV 4:2:0 picture of that size.
    virtual int DrawData(const AVFrame *picture, int width, int height) = 0;
};

// The window a movie's thread draws into, set and cleared on the GUI thread.
// Clearing waits for a picture being drawn at that moment, so once clear()
// has returned the window is never drawn into again and may go.
class MovieDisplaySlot
{
public:
    void set(MovieDisplay *display)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        display_ = display;
    }
    void clear() { set(nullptr); }
    bool isSet() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return display_ != nullptr;
    }
    // Draws when a window is set; false when there is none.
    bool draw(const AVFrame *picture, int width, int height)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!display_)
            return false;
        display_->DrawData(picture, width, height);
        return true;
    }

private:
    mutable std::mutex mutex_;
    MovieDisplay *display_ = nullptr;
};

// A movie window's drawing: SDL into the native window of its label, the way
// the video wall's tiles are drawn. bind and release run on the GUI thread,
// DrawData on the movie thread that the window's slot lets through; resized
// has the next picture remake the SDL objects at the label's new size.
class MovieWindowDrawing : public MovieDisplay
{
public:
    MovieWindowDrawing()
        : presenter_(sink_)
    {
    }
    void bind(std::uint64_t windowId) { presenter_.SetWindowID(windowId); }
    // Call once the window's slot is clear: no picture is being drawn then.
    void release()
    {
        presenter_.SetWindowID(0);
        presenter_.destroyDrawing();
    }
    void resized(int width, int height) { presenter_.ResizeDrawing(width, height); }
    std::uint64_t windowId() const { return presenter_.windowID(); }
    int DrawData(const AVFrame *picture, int width, int height) override
    {
        if (presenter_.windowID() != 0)
            presenter_.DrawData(picture, width, height);
        return 0;
    }

private:
    // Movie windows are drawn whenever they exist; no layout moves them.
    class AlwaysDrawingSink : public NullMediaSink
    {
    public:
        bool drawingAllowed() const override { return true; }
    };
    AlwaysDrawingSink sink_;
    VideoPresenter presenter_;
};
