// Remote video bound to the video windows 0-28.
//
// windowToDecoder: one decoder per native window, made the first time the
// window shows video and kept for the whole run (so a pointer read under the
// lock stays valid after it). nameToDecoder: the current bindings; the
// dispatcher routes a user's frames to every decoder bound to his name.
// Both maps change under decoderMapLock (write); messages go out after it is
// released; widget changes are queued to the GUI thread.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"

#include <algorithm>
#include <cstring>

namespace {
std::string nameKey(const char *name)
{
    if (!name)
        return std::string();
    const QByteArray gbk = GbkText::readField(name, Wire::kNameSize);
    return std::string(gbk.constData(), static_cast<std::size_t>(gbk.size()));
}

void eraseBindingsOf(std::multimap<std::string, CFFmpgLink *> &bindings, const CFFmpgLink *decoder,
                     std::string *previousName = nullptr)
{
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

bool isBound(const std::multimap<std::string, CFFmpgLink *> &bindings, const CFFmpgLink *decoder)
{
    return std::any_of(bindings.begin(), bindings.end(), [decoder](const auto &entry) { return entry.second == decoder; });
}

// A decoder of its own for a window that has none yet, its display thread running.
CFFmpgLink *createWindowDecoder(std::map<std::uint64_t, CFFmpgLink *> &windows, std::uint64_t id, MediaSink *sink)
{
    auto *decoder = new CFFmpgLink(sink);
    decoder->SetWindowID(id);
    windows.emplace(id, decoder);
    decoder->decode_init_videoCodec();
    decoder->CreateDisplayThread();
    return decoder;
}

// Binds the sender's stream to a window's decoder (decoder-map lock held).
// True when the window now waits for a first picture: a new stream, or one
// the decoder has not been drawing.
bool startStreamIn(CFFmpgLink *decoder, const char *name)
{
    bool awaiting = !decoder->drawEnabled || !decoder->showsPicture();
    if (decoder->senderNameGbk() != GbkText::readField(name, Wire::kNameSize)) {
        decoder->restartStream();
        awaiting = true;
    }
    decoder->setSenderName(name);
    if (awaiting)
        decoder->awaitFirstPicture();
    return awaiting;
}

// Until the first picture is drawn the window shows the no-video picture
// (followTilePicture then stops Qt's painting, so that the drawing stays
// visible); a window that goes on showing the same stream keeps it.
void showBoundWindow(const Zembrica &session, int window, bool awaiting)
{
    session.queueToMainWindow([window, awaiting](SessionWindow *w) {
        if (awaiting)
            w->showNoVideoPicture(window);
        w->setVideoWindowUpdates(window, awaiting);
    });
}

CUserLoginData selectionRecord(int roomId, const char *name, std::uint8_t kind)
{
    CUserLoginData record;
    std::memset(&record, 0, sizeof(record));
    record.roomId = roomId;
    if (name)
        GbkText::writeFieldBytes(record.userName, Wire::kNameSize, GbkText::readField(name, Wire::kNameSize));
    record.kind = kind;
    return record;
}
} // namespace

void Zembrica::closeMediaChannels()
{
    std::vector<CFFmpgLink *> decoders;
    {
        std::unique_lock<std::shared_mutex> lock(decoderMapLock);
        for (const auto &entry : windowToDecoder)
            decoders.push_back(entry.second);
        windowToDecoder.clear();
        nameToDecoder.clear();
    }
    for (CFFmpgLink *decoder : decoders) {
        decoder->Close();
        delete decoder;
    }
    // The session's own channels stay allocated: the audio mixing thread may
    // still hand them a frame, which a closed channel ignores.
    mediaChannels_.closeAll();
}

void Zembrica::requestUserVideo(const char *name)
{
    SendLoginUserData(0, selectionRecord(roomState_.roomId, name, Wire::KindVideo));
}

void Zembrica::stopUserVideo(const char *name)
{
    const std::string key = nameKey(name);
    {
        std::unique_lock<std::shared_mutex> lock(decoderMapLock);
        const auto range = nameToDecoder.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            CFFmpgLink *decoder = it->second;
            decoder->drawEnabled = false;
            decoder->setSenderName(nullptr);
            DisplayNoVideo(decoder);
            decoder->rotationBinding = false;
        }
        nameToDecoder.erase(key);
    }
    SendCloseUserData(0, selectionRecord(roomState_.roomId, name, Wire::KindVideo));
}

void Zembrica::deliverVideoSetting(const char *name, int window)
{
    const std::uint64_t id = meeting.windowIdOf(window);
    if (!id || !name)
        return;

    bool rebound = false;
    bool awaiting = false;
    {
        std::unique_lock<std::shared_mutex> lock(decoderMapLock);
        CFFmpgLink *decoder = nullptr;
        const auto found = windowToDecoder.find(id);
        if (found != windowToDecoder.end()) {
            decoder = found->second;
            eraseBindingsOf(nameToDecoder, decoder);
            rebound = true;
        } else {
            decoder = createWindowDecoder(windowToDecoder, id, mediaSink());
        }
        nameToDecoder.emplace(nameKey(name), decoder);
        awaiting = startStreamIn(decoder, name);
        decoder->SetFpPosition(window);
        decoder->rotationBinding = false;
        decoder->drawEnabled = true;
    }
    showBoundWindow(*this, window, awaiting);
    if (rebound)
        postToMainWindow(ZEvent::UserListChanged);
}

void Zembrica::OpenVideoPlayer(const char *name, int window)
{
    deliverVideoSetting(name, window);
    requestUserVideo(name);
}

void Zembrica::OpenTurnVideoPlayer(const char *name, int window, bool captionLine)
{
    const std::uint64_t id = meeting.windowIdOf(window);
    if (!id || !name)
        return;

    std::string previous;
    bool previousUnwatched = false;
    bool awaiting = false;
    {
        std::unique_lock<std::shared_mutex> lock(decoderMapLock);
        CFFmpgLink *decoder = nullptr;
        const auto found = windowToDecoder.find(id);
        if (found != windowToDecoder.end()) {
            decoder = found->second;
            eraseBindingsOf(nameToDecoder, decoder, &previous);
            previousUnwatched = !previous.empty() && previous != nameKey(name) && nameToDecoder.count(previous) == 0;
        } else {
            decoder = createWindowDecoder(windowToDecoder, id, mediaSink());
        }
        nameToDecoder.emplace(nameKey(name), decoder);
        awaiting = startStreamIn(decoder, name);
        decoder->SetFpPosition(window);
        decoder->drawEnabled = true;
        decoder->rotationBinding = true;
        decoder->textLineOn = captionLine;
    }
    showBoundWindow(*this, window, awaiting);
    if (previousUnwatched)
        SendCloseUserData(0, selectionRecord(roomState_.roomId, previous.c_str(), Wire::KindVideo));
    requestUserVideo(name);
}

void Zembrica::DisplayNoVideo(CFFmpgLink *decoder)
{
    if (!decoder || !decoder->windowID())
        return;
    const std::uint64_t id = decoder->windowID();
    const int index = meeting.windowIndexOf(id);
    if (index >= 0)
        queueToMainWindow([index](SessionWindow *w) { w->showNoVideoPicture(index); });
}

void Zembrica::followTilePicture(std::uint64_t windowId)
{
    // The decoder's state when the call runs decides, not the order in
    // which the threads asked: a stale call changes nothing.
    queueToMainWindow([this, windowId](SessionWindow *w) {
        const int index = meeting.windowIndexOf(windowId);
        if (index < 0)
            return;
        bool drawing = false;
        bool showing = false;
        {
            std::shared_lock<std::shared_mutex> lock(decoderMapLock);
            const auto found = windowToDecoder.find(windowId);
            if (found == windowToDecoder.end())
                return;
            drawing = found->second->drawEnabled;
            showing = found->second->showsPicture();
        }
        if (!showing)
            w->showNoVideoPicture(index);
        else if (drawing)
            w->setVideoWindowUpdates(index, false);
    });
}

void Zembrica::DeleteVideoPlay(const char *name)
{
    const std::string key = nameKey(name);
    std::unique_lock<std::shared_mutex> lock(decoderMapLock);
    const auto range = nameToDecoder.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->drawEnabled = false;
        DisplayNoVideo(it->second);
    }
    nameToDecoder.erase(key);
}

void Zembrica::CloseAllVideo()
{
    for (const CPlayerData &user : userListSnapshot()) {
        if (!isHasVideoPlay(user.userName))
            continue;
        stopUserVideo(user.userName);
        if (roomState_.chairman)
            SendChairmanSelUserData(user.userName, Wire::KindVideo, 0, Wire::kNoWindow);
    }
}

bool Zembrica::isHasVideoPlay(const char *name) const
{
    const std::string key = nameKey(name);
    std::shared_lock<std::shared_mutex> lock(decoderMapLock);
    const auto range = nameToDecoder.equal_range(key);
    return std::any_of(range.first, range.second, [](const auto &entry) { return !entry.second->rotationBinding; });
}

bool Zembrica::isHasVideo(int window) const
{
    const std::uint64_t id = meeting.windowIdOf(window);
    if (!id)
        return false;
    std::shared_lock<std::shared_mutex> lock(decoderMapLock);
    const auto found = windowToDecoder.find(id);
    return found != windowToDecoder.end() && isBound(nameToDecoder, found->second);
}

int Zembrica::SearchWindowID(int start, int count) const
{
    // Only the wall's tiles take a user's video: a count beyond them (the
    // split-screen state's 100) searches the 25.
    count = std::min(count, MeetingState::kWallTileCount);
    if (count <= 0)
        return 0;
    start %= count;
    if (start < 0)
        start += count;
    for (int window = 0; window < count; ++window) {
        if (!isHasVideo(window))
            return window;
    }
    return start;
}

int Zembrica::GetVideoSel(CFFmpgLink *decoder) const
{
    if (!decoder)
        return 0;
    std::uint64_t id = 0;
    {
        std::shared_lock<std::shared_mutex> lock(decoderMapLock);
        for (const auto &entry : windowToDecoder) {
            if (entry.second == decoder)
                id = entry.first;
        }
    }
    if (!id)
        return 0;
    return meeting.windowIndexOf(id);
}

void Zembrica::ReceiveTextLine(int window, bool on)
{
    const std::uint64_t id = meeting.windowIdOf(window);
    if (!id)
        return;
    std::shared_lock<std::shared_mutex> lock(decoderMapLock);
    const auto found = windowToDecoder.find(id);
    if (found != windowToDecoder.end() && isBound(nameToDecoder, found->second))
        found->second->textLineOn = on;
}

std::vector<std::pair<QByteArray, int>> Zembrica::chairmanVideoSelections() const
{
    std::vector<std::pair<QByteArray, int>> selections;
    std::shared_lock<std::shared_mutex> lock(decoderMapLock);
    // The multimap keeps the bindings in name order.
    for (const auto &entry : nameToDecoder) {
        if (entry.second->rotationBinding)
            continue;
        const int index = meeting.windowIndexOf(entry.second->windowID());
        selections.emplace_back(QByteArray(entry.first.data(), static_cast<int>(entry.first.size())),
                                index < 0 ? 0 : index);
    }
    return selections;
}

void Zembrica::SendChairmanSendTextLine(const char *newcomer)
{
    int captionWindow = -1;
    {
        std::shared_lock<std::shared_mutex> lock(decoderMapLock);
        for (int index = 0; index < MeetingState::kVideoWindowCount; ++index) {
            const std::uint64_t id = meeting.windowIdOf(index);
            if (!id)
                continue;
            const auto found = windowToDecoder.find(id);
            if (found == windowToDecoder.end() || !isBound(nameToDecoder, found->second))
                continue;
            if (found->second->textLineOn)
                captionWindow = index;
            break; // only the first bound window counts
        }
    }
    if (captionWindow >= 0)
        SendTextLine(captionWindow, 1, newcomer);
}

void Zembrica::prepareShareDecoder(CFFmpgLink *channel, bool document)
{
    if (!channel || channel->displayThreadStarted())
        return;
    channel->decode_init_videoCodec();
    channel->decode_init(1); // screen and document travel as H.264
    if (document)
        channel->CreateFileDisplayThread();
    else
        channel->CreateScreenDisplayThread();
}
