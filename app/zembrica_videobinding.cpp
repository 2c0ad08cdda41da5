// The Parts' video functions over the session's video bindings
// (VideoBindings): the bindings change there, under its lock; the messages
// go out here after it, and widget changes are queued to the GUI thread.
#include "zembrica.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "customevents.h"

#include <algorithm>
#include <cstring>

namespace {
QByteArray gbkName(const char *name)
{
    return name ? GbkText::readField(name, Wire::kNameSize) : QByteArray();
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
    for (CFFmpgLink *decoder : videoBindings_.takeAll()) {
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
    videoBindings_.unbindUser(gbkName(name), [this](CFFmpgLink &decoder) {
        decoder.drawEnabled = false;
        decoder.setSenderName(nullptr);
        DisplayNoVideo(&decoder);
        decoder.rotationBinding = false;
    });
    SendCloseUserData(0, selectionRecord(roomState_.roomId, name, Wire::KindVideo));
}

void Zembrica::deliverVideoSetting(const char *name, int window)
{
    const std::uint64_t id = meeting_.windowIdOf(window);
    if (!id || !name)
        return;
    const VideoBindings::BindResult bound = videoBindings_.bind(id, window, name, VideoBindings::Binder::Selection);
    showBoundWindow(*this, window, bound.awaiting);
    if (bound.rebound)
        postToMainWindow(ZEvent::UserListChanged);
}

void Zembrica::OpenVideoPlayer(const char *name, int window)
{
    deliverVideoSetting(name, window);
    requestUserVideo(name);
}

void Zembrica::OpenTurnVideoPlayer(const char *name, int window, bool captionLine)
{
    const std::uint64_t id = meeting_.windowIdOf(window);
    if (!id || !name)
        return;
    const VideoBindings::BindResult bound =
        videoBindings_.bind(id, window, name, VideoBindings::Binder::Rotation, captionLine);
    showBoundWindow(*this, window, bound.awaiting);
    if (!bound.previousUnwatched.isEmpty()) {
        char previous[Wire::kNameSize];
        GbkText::writeFieldBytes(previous, Wire::kNameSize, bound.previousUnwatched);
        SendCloseUserData(0, selectionRecord(roomState_.roomId, previous, Wire::KindVideo));
    }
    requestUserVideo(name);
}

void Zembrica::DisplayNoVideo(CFFmpgLink *decoder)
{
    if (!decoder || !decoder->windowID())
        return;
    const std::uint64_t id = decoder->windowID();
    const int index = meeting_.windowIndexOf(id);
    if (index >= 0)
        queueToMainWindow([index](SessionWindow *w) { w->showNoVideoPicture(index); });
}

void Zembrica::followTilePicture(std::uint64_t windowId)
{
    // The decoder's state when the call runs decides, not the order in
    // which the threads asked: a stale call changes nothing.
    queueToMainWindow([this, windowId](SessionWindow *w) {
        const int index = meeting_.windowIndexOf(windowId);
        if (index < 0)
            return;
        const std::optional<VideoBindings::DrawState> state = videoBindings_.drawState(windowId);
        if (!state)
            return;
        if (!state->showing)
            w->showNoVideoPicture(index);
        else if (state->drawing)
            w->setVideoWindowUpdates(index, false);
    });
}

void Zembrica::DeleteVideoPlay(const char *name)
{
    videoBindings_.unbindUser(gbkName(name), [this](CFFmpgLink &decoder) {
        decoder.drawEnabled = false;
        DisplayNoVideo(&decoder);
    });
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
    return videoBindings_.isSelected(gbkName(name));
}

bool Zembrica::isHasVideo(int window) const
{
    const std::uint64_t id = meeting_.windowIdOf(window);
    return id && videoBindings_.isWindowBound(id);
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
    const std::uint64_t id = videoBindings_.windowOf(decoder);
    if (!id)
        return 0;
    return meeting_.windowIndexOf(id);
}

void Zembrica::ReceiveTextLine(int window, bool on)
{
    const std::uint64_t id = meeting_.windowIdOf(window);
    if (id)
        videoBindings_.setCaptionLine(id, on);
}

std::vector<std::pair<QByteArray, int>> Zembrica::chairmanVideoSelections() const
{
    std::vector<std::pair<QByteArray, int>> selections;
    for (const auto &selection : videoBindings_.selections()) {
        const int index = meeting_.windowIndexOf(selection.second);
        selections.emplace_back(selection.first, index < 0 ? 0 : index);
    }
    return selections;
}

void Zembrica::SendChairmanSendTextLine(const char *newcomer)
{
    // Only the first bound window counts.
    for (int index = 0; index < MeetingState::kVideoWindowCount; ++index) {
        const std::uint64_t id = meeting_.windowIdOf(index);
        if (!id)
            continue;
        const std::optional<bool> captionLine = videoBindings_.captionLine(id);
        if (!captionLine)
            continue;
        if (*captionLine)
            SendTextLine(index, 1, newcomer);
        return;
    }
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
