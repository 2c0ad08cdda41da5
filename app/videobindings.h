#pragma once

// The session's remote video bound to the video windows 0-28, and the video
// layout's lock.
//
// It owns one decoder per native window, made the first time the window
// shows video and kept until closeAll() (so a decoder handed out stays valid
// that long), and the current bindings of user names to those decoders: a
// user's frames go to every decoder bound to his name. Both maps are
// guarded by the decoder-map lock, held only inside these functions;
// the callbacks given to them run under it and must not call back in.
// Messages to the server and changes to widgets are the callers', after the
// call has returned.
//
// The layout lock is held for writing while the meeting window moves or
// resizes tiles and for reading around every draw, so that no picture lands
// in a window being moved. Its guards nest on one thread (layoutlock.h).
//
// Threads: the receive thread (frames routed, the chairman's and the
// rotation's bindings), the GUI thread (the window's bindings, its menus,
// tile resizes), the display threads (a read hold around each draw) and the
// shutdown step that frees the decoders.

#include "layoutlock.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

class CFFmpgLink;
class MediaSink;

class VideoBindings
{
public:
    // Decoders made here draw through the sink.
    explicit VideoBindings(MediaSink &sink);
    VideoBindings(const VideoBindings &) = delete;
    VideoBindings &operator=(const VideoBindings &) = delete;

    // ---- bindings ----
    // Who binds: a selection (the user's or the chairman's) or the rotation.
    enum class Binder { Selection, Rotation };
    struct BindResult {
        // The window already had a decoder, now bound anew.
        bool rebound = false;
        // The window waits for a first picture: a new stream, or one its
        // decoder has not been drawing.
        bool awaiting = false;
        // The rotation took the window from a user no other window shows
        // (GBK; empty when none).
        QByteArray previousUnwatched;
    };
    // Binds the user (a 30-byte GBK field) to the window's decoder, made
    // with its display thread when the window has none; the window's other
    // binding ends. The rotation's binding sets the caption line as well.
    BindResult bind(std::uint64_t windowId, int window, const char *name, Binder binder, bool captionLine = false);
    // Every binding of the user ends; each of its decoders is handed to
    // whileLocked (under the lock) first. Returns how many there were.
    int unbindUser(const QByteArray &gbkName, const std::function<void(CFFmpgLink &)> &whileLocked);
    // The window's binding ends. whileLocked gets the window's decoder and
    // the user it showed (empty when none) under the lock; nothing when the
    // window has no decoder. Returns the user it showed (GBK), empty for none.
    QByteArray unbindWindow(std::uint64_t windowId,
                            const std::function<void(CFFmpgLink &, const QByteArray &user)> &whileLocked = {});
    // Hands every decoder bound to the user to fn (under the lock: the
    // receive thread routes each frame this way).
    template <typename Fn>
    void forEachDecoderOf(const std::string &gbkName, Fn &&fn) const
    {
        std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
        const auto range = nameToDecoder_.equal_range(gbkName);
        for (auto it = range.first; it != range.second; ++it)
            fn(*it->second);
    }

    // ---- what is bound ----
    // A selection (not only the rotation) shows the user somewhere.
    bool isSelected(const QByteArray &gbkName) const;
    // The window's decoder is bound to a user.
    bool isWindowBound(std::uint64_t windowId) const;
    // The user the window shows (GBK), empty for none.
    QByteArray userShownIn(std::uint64_t windowId) const;
    // The native window a decoder draws into; 0 when it is none of these.
    std::uint64_t windowOf(const CFFmpgLink *decoder) const;
    // Users shown by a selection, in name order, with their windows.
    std::vector<std::pair<QByteArray, std::uint64_t>> selections() const;
    // Every user shown in a window (rotation included), each once, in name order.
    std::vector<QByteArray> watchedUsers() const;
    // The window's drawing state: whether its decoder draws and whether it
    // shows a picture; none when the window has no decoder.
    struct DrawState {
        bool drawing = false;
        bool showing = false;
    };
    std::optional<DrawState> drawState(std::uint64_t windowId) const;

    // ---- a window's decoder ----
    // The caption line of a bound window: its state, none when not bound.
    std::optional<bool> captionLine(std::uint64_t windowId) const;
    // Sets it; false when the window is not bound.
    bool setCaptionLine(std::uint64_t windowId, bool on);
    // Switches it; its new state, none when the window is not bound.
    std::optional<bool> toggleCaptionLine(std::uint64_t windowId);
    // Whether the window can be seen (pictures nobody sees are not drawn).
    void setWindowSeen(std::uint64_t windowId, bool seen);
    // The decoder's drawing follows its window's new size, with the layout
    // held (nesting inside a change already under way).
    void resizeDrawing(std::uint64_t windowId, int width, int height);

    // ---- the run's end ----
    // Takes every decoder out (the bindings end); the caller closes and
    // frees them.
    std::vector<CFFmpgLink *> takeAll();

    // ---- the layout ----
    // Held by the meeting window while it moves or resizes tiles.
    LayoutWriteLocker holdLayoutForChange() { return LayoutWriteLocker(layoutLock_); }
    // Held by a display thread around one draw.
    LayoutReadLocker holdLayoutForDraw() { return LayoutReadLocker(layoutLock_); }
    bool layoutHeldByThisThread() const { return layoutLockHeldByThisThread(layoutLock_); }
    // No thread holds the layout at this moment.
    bool layoutFree() const;

    // ---- for tests and tools ----
    // The window's decoder (valid until takeAll), nullptr for none.
    CFFmpgLink *decoderOf(std::uint64_t windowId) const;
    // The decoders bound to the user.
    std::vector<CFFmpgLink *> decodersOf(const QByteArray &gbkName) const;
    std::size_t windowCount() const;
    std::size_t bindingCount() const;
    // Takes a decoder made elsewhere as the window's (freed by takeAll's
    // caller); bound to the user unless the name is empty.
    void adopt(std::uint64_t windowId, CFFmpgLink *decoder, const QByteArray &gbkName = QByteArray());

private:
    // Under the lock. The window's decoder (nullptr for none), and the same
    // only while a user is bound to it.
    CFFmpgLink *decoderIn(std::uint64_t windowId) const;
    CFFmpgLink *boundDecoder(std::uint64_t windowId) const;
    QByteArray userOf(const CFFmpgLink *decoder) const;

    MediaSink &sink_;
    mutable std::shared_mutex decoderMapLock_;
    std::multimap<std::string, CFFmpgLink *> nameToDecoder_;
    std::map<std::uint64_t, CFFmpgLink *> windowToDecoder_;
    mutable std::shared_mutex layoutLock_;
};
