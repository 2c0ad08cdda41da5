/*
 * Keeps two maps, from native window to decoder and from user name to decoder, and answers or
 * changes what each window shows. bind makes or reuses the window's decoder, replaces its name
 * binding and starts the stream. The unbind methods drop name entries but leave the decoder with
 * its window, where a later bind finds it again. Calls that change the maps hold the map lock
 * exclusively, lookups share it, and the private helpers expect it to be held already. takeAll
 * empties both maps and hands the decoders to its caller.
 */
#include "videobindings.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "wire.h"

#include <algorithm>
#include <mutex>

namespace {
using Bindings = std::multimap<std::string, CFFmpgLink *>;

std::string key(const QByteArray &gbk)
{
    return std::string(gbk.constData(), static_cast<std::size_t>(gbk.size()));
}

QByteArray gbkOf(const std::string &key)
{
    return QByteArray(key.data(), static_cast<int>(key.size()));
}

// Ends the decoder's bindings; the name it showed goes to previousName.
void eraseBindingsOf(Bindings &bindings, const CFFmpgLink *decoder, std::string *previousName = nullptr)
{
    // erase returns the following entry, so the iterator is advanced by hand only when nothing was
    // removed.
    for (auto it = bindings.begin(); it != bindings.end();) {
        if (it->second == decoder) {
            if (previousName)
                *previousName = it->first;
            it = bindings.erase(it);
        } else {
            ++it;
        }
    }
}

bool isBound(const Bindings &bindings, const CFFmpgLink *decoder)
{
    return std::any_of(bindings.begin(), bindings.end(), [decoder](const auto &entry) { return entry.second == decoder; });
}

// Binds the sender's stream to a window's decoder. True when the window now
// waits for a first picture: a new stream, or one the decoder has not been
// drawing.
bool startStreamIn(CFFmpgLink *decoder, const char *name, const QByteArray &gbkName)
{
    // Judged before the decoder's state changes: one that was switched off or shows no picture
    // waits even when the same user is bound again.
    bool awaiting = !decoder->drawEnabled || !decoder->showsPicture();
    // Compared before setSenderName below. Binding the same user again to a decoder that draws and
    // shows a picture skips the restart and returns false.
    if (decoder->senderNameGbk() != gbkName) {
        decoder->restartStream();
        awaiting = true;
    }
    decoder->setSenderName(name);
    if (awaiting)
        decoder->awaitFirstPicture();
    return awaiting;
}
} // namespace

VideoBindings::VideoBindings(MediaSink &sink)
    : sink_(sink)
{
}

VideoBindings::BindResult VideoBindings::bind(std::uint64_t windowId, int window, const char *name, Binder binder,
                                              bool captionLine)
{
    const QByteArray gbkName = GbkText::readField(name, Wire::kNameSize);
    BindResult result;
    std::unique_lock<std::shared_mutex> lock(decoderMapLock_);
    CFFmpgLink *decoder = decoderIn(windowId);
    if (decoder) {
        std::string previous;
        // The old binding goes first, so the decoder does not end up under two names and the count
        // below sees the other windows alone.
        eraseBindingsOf(nameToDecoder_, decoder, &previous);
        result.rebound = true;
        // With A in windows 1 and 2, a rotation binding B to window 1 still counts one A and
        // reports nothing; with A in window 1 alone the count is 0 and A is reported. Binding A
        // over A is left out because A's entry is added again below.
        if (binder == Binder::Rotation && !previous.empty() && previous != key(gbkName) &&
            nameToDecoder_.count(previous) == 0)
            result.previousUnwatched = gbkOf(previous);
    } else {
        // A decoder of its own for the window, its display thread running.
        decoder = new CFFmpgLink(&sink_);
        decoder->SetWindowID(windowId);
        windowToDecoder_.emplace(windowId, decoder);
        decoder->decode_init_videoCodec();
        decoder->CreateDisplayThread();
    }
    nameToDecoder_.emplace(key(gbkName), decoder);
    // Must come before drawEnabled is set, since it reads the old value to tell whether the window
    // was drawing.
    result.awaiting = startStreamIn(decoder, name, gbkName);
    decoder->SetFpPosition(window);
    decoder->drawEnabled = true;
    decoder->rotationBinding = binder == Binder::Rotation;
    // A selection leaves the caption line as it was and ignores captionLine.
    if (binder == Binder::Rotation)
        decoder->textLineOn = captionLine;
    return result;
}

int VideoBindings::unbindUser(const QByteArray &gbkName, const std::function<void(CFFmpgLink &)> &whileLocked)
{
    std::unique_lock<std::shared_mutex> lock(decoderMapLock_);
    const auto range = nameToDecoder_.equal_range(key(gbkName));
    int count = 0;
    // The callback runs while the entries are still in the map. It must hold a target, as it is
    // called without a check.
    for (auto it = range.first; it != range.second; ++it, ++count)
        whileLocked(*it->second);
    // The range is still valid because the exclusive lock keeps other threads from changing the
    // map. The decoders stay in windowToDecoder_.
    nameToDecoder_.erase(range.first, range.second);
    return count;
}

QByteArray VideoBindings::unbindWindow(std::uint64_t windowId,
                                       const std::function<void(CFFmpgLink &, const QByteArray &)> &whileLocked)
{
    std::unique_lock<std::shared_mutex> lock(decoderMapLock_);
    // Window id 0 counts as no window, in line with windowOf, which returns 0 for an unknown
    // decoder.
    CFFmpgLink *decoder = windowId ? decoderIn(windowId) : nullptr;
    if (!decoder)
        return QByteArray();
    // Read before the erase, which removes the entry userOf looks for.
    const QByteArray user = userOf(decoder);
    eraseBindingsOf(nameToDecoder_, decoder);
    // Unlike in unbindUser, the binding has already ended here, and the callback also runs for a
    // decoder that showed no user.
    if (whileLocked)
        whileLocked(*decoder, user);
    return user;
}

bool VideoBindings::isSelected(const QByteArray &gbkName) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    const auto range = nameToDecoder_.equal_range(key(gbkName));
    // The flag belongs to the decoder, so one selected window is enough even if others show the
    // user by rotation. An unknown name gives an empty range and false.
    return std::any_of(range.first, range.second, [](const auto &entry) { return !entry.second->rotationBinding; });
}

bool VideoBindings::isWindowBound(std::uint64_t windowId) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    return boundDecoder(windowId) != nullptr;
}

QByteArray VideoBindings::userShownIn(std::uint64_t windowId) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    const CFFmpgLink *decoder = decoderIn(windowId);
    return decoder ? userOf(decoder) : QByteArray();
}

std::uint64_t VideoBindings::windowOf(const CFFmpgLink *decoder) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    for (const auto &entry : windowToDecoder_) {
        if (entry.second == decoder)
            return entry.first;
    }
    return 0;
}

std::vector<std::pair<QByteArray, std::uint64_t>> VideoBindings::selections() const
{
    std::vector<std::pair<QByteArray, std::uint64_t>> selected;
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    // The multimap keeps the bindings in name order.
    for (const auto &entry : nameToDecoder_) {
        if (!entry.second->rotationBinding)
            selected.emplace_back(gbkOf(entry.first), entry.second->windowID());
    }
    return selected;
}

std::vector<QByteArray> VideoBindings::watchedUsers() const
{
    std::vector<QByteArray> users;
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    for (const auto &entry : nameToDecoder_) {
        // Equal names are neighbours in the multimap, so comparing with the last one added is
        // enough: A, A, B gives A, B.
        if (users.empty() || users.back() != gbkOf(entry.first))
            users.push_back(gbkOf(entry.first));
    }
    return users;
}

std::optional<VideoBindings::DrawState> VideoBindings::drawState(std::uint64_t windowId) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    const CFFmpgLink *decoder = decoderIn(windowId);
    if (!decoder)
        return std::nullopt;
    return DrawState{decoder->drawEnabled, decoder->showsPicture()};
}

std::optional<bool> VideoBindings::captionLine(std::uint64_t windowId) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    const CFFmpgLink *decoder = boundDecoder(windowId);
    return decoder ? std::optional<bool>(decoder->textLineOn) : std::nullopt;
}

bool VideoBindings::setCaptionLine(std::uint64_t windowId, bool on)
{
    // A shared hold is enough because the maps stay unchanged; only the decoder's own flag is
    // written.
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    CFFmpgLink *decoder = boundDecoder(windowId);
    if (decoder)
        decoder->textLineOn = on;
    return decoder != nullptr;
}

std::optional<bool> VideoBindings::toggleCaptionLine(std::uint64_t windowId)
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    CFFmpgLink *decoder = boundDecoder(windowId);
    if (!decoder)
        return std::nullopt;
    decoder->textLineOn = !decoder->textLineOn;
    return decoder->textLineOn.load();
}

void VideoBindings::setWindowSeen(std::uint64_t windowId, bool seen)
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    if (CFFmpgLink *decoder = decoderIn(windowId))
        decoder->setWindowSeen(seen);
}

void VideoBindings::resizeDrawing(std::uint64_t windowId, int width, int height)
{
    // No display thread may draw meanwhile. This runs inside the window's
    // own layout change as well as on its own (a window resize), hence the
    // nesting-safe guard.
    const LayoutWriteLocker layout = holdLayoutForChange();
    // Taken after the layout, so the map is not held while waiting for a draw to finish, and a
    // bind can go ahead meanwhile.
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    if (CFFmpgLink *decoder = decoderIn(windowId))
        decoder->ResizeDrawing(width, height);
}

std::vector<CFFmpgLink *> VideoBindings::takeAll()
{
    std::vector<CFFmpgLink *> decoders;
    std::unique_lock<std::shared_mutex> lock(decoderMapLock_);
    // Collected from the window map, because a decoder whose binding has ended is no longer in the
    // name map.
    for (const auto &entry : windowToDecoder_)
        decoders.push_back(entry.second);
    windowToDecoder_.clear();
    nameToDecoder_.clear();
    return decoders;
}

bool VideoBindings::layoutFree() const
{
    // An exclusive try fails while another thread reads or writes the layout. The calling thread
    // must not hold the layout itself, since trying a shared_mutex it already owns is undefined.
    // The answer can be out of date once returned.
    if (!layoutLock_.try_lock())
        return false;
    layoutLock_.unlock();
    return true;
}

CFFmpgLink *VideoBindings::decoderOf(std::uint64_t windowId) const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    return decoderIn(windowId);
}

std::vector<CFFmpgLink *> VideoBindings::decodersOf(const QByteArray &gbkName) const
{
    std::vector<CFFmpgLink *> decoders;
    // No lock is taken here because forEachDecoderOf takes it, and one thread must not lock a
    // shared_mutex twice.
    forEachDecoderOf(key(gbkName), [&decoders](CFFmpgLink &decoder) { decoders.push_back(&decoder); });
    return decoders;
}

std::size_t VideoBindings::windowCount() const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    return windowToDecoder_.size();
}

std::size_t VideoBindings::bindingCount() const
{
    std::shared_lock<std::shared_mutex> lock(decoderMapLock_);
    return nameToDecoder_.size();
}

void VideoBindings::adopt(std::uint64_t windowId, CFFmpgLink *decoder, const QByteArray &gbkName)
{
    std::unique_lock<std::shared_mutex> lock(decoderMapLock_);
    // The window must not have a decoder yet: emplace keeps an existing entry and would not store
    // this one.
    windowToDecoder_.emplace(windowId, decoder);
    if (!gbkName.isEmpty())
        nameToDecoder_.emplace(key(gbkName), decoder);
}

CFFmpgLink *VideoBindings::decoderIn(std::uint64_t windowId) const
{
    const auto found = windowToDecoder_.find(windowId);
    return found == windowToDecoder_.end() ? nullptr : found->second;
}

CFFmpgLink *VideoBindings::boundDecoder(std::uint64_t windowId) const
{
    CFFmpgLink *decoder = decoderIn(windowId);
    // A decoder outlives its binding, so finding one for the window does not yet mean a user is
    // shown; the name map decides.
    return decoder && isBound(nameToDecoder_, decoder) ? decoder : nullptr;
}

QByteArray VideoBindings::userOf(const CFFmpgLink *decoder) const
{
    // The map is keyed by name, so finding a decoder's user means walking the entries. bind keeps
    // one entry per decoder, which makes the first match the answer.
    for (const auto &binding : nameToDecoder_) {
        if (binding.second == decoder)
            return gbkOf(binding.first);
    }
    return QByteArray();
}
