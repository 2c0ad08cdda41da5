/*
 * Turns server traffic into text lines in one file that all callers share. Received frames,
 * events, refused heads and deliveries are each formatted in a method of their own and end in
 * line(), which holds the lock while it writes and flushes. A successful open() has to come first:
 * without a file the recording methods return having written nothing, while line() itself makes no
 * such check.
 */
#include "framerecorder.h"

#include "wire.h"

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <cstring>

namespace {
// Steady time does not step back when the system clock is set, so the stamps of a run stay
// comparable.
const auto startTime = std::chrono::steady_clock::now();

long long msSinceStart()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime)
        .count();
}
} // namespace

bool FrameRecorder::open(const std::string &path)
{
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void FrameRecorder::frame(int connection, int type, const QByteArray &payload)
{
    if (!file_)
        return;
    QByteArray shown = payload;
    // Login records and the management password check carry a password at 30-59.
    if (type == Wire::Login || type == Wire::ManagementPassword) {
        // With kNameSize 30 this clears bytes 30 to 59; a payload of 40 bytes is cleared from 30
        // to 39, and one of 30 or fewer is left as it is.
        for (int i = Wire::kNameSize; i < 2 * Wire::kNameSize && i < shown.size(); ++i)
            shown[i] = '\0';
    }
    // Documents with passwords (password changes, accounts, rooms): their
    // values are recorded empty.
    switch (type) {
    case Wire::LoginPassword:
    case Wire::SuperPassword:
    case Wire::UserAdd:
    case Wire::UserAlter:
    case Wire::RoomAdd:
    case Wire::RoomAlter:
    case Wire::AlterConferenceContent: {
        // roomPW="abc" becomes roomPW="", so a test still sees that the attribute was sent.
        static const QRegularExpression secret(QStringLiteral("\\b(password|oldPassword|newPassword|roomPW)=\"[^\"]*\""));
        // Latin-1 keeps every byte as it is.
        shown = QString::fromLatin1(shown).replace(secret, QStringLiteral("\\1=\"\"")).toLatin1();
        break;
    }
    default:
        break;
    }
    // The total is taken from the payload as received, so it holds even where emptied values made
    // the hex shorter.
    line(std::to_string(msSinceStart()) + ' ' + std::to_string(connection) + ' ' + std::to_string(type) + ' '
         + std::to_string(payload.size() + Wire::kHeadSize) + ' ' + shown.toHex().toStdString());
}

void FrameRecorder::event(int connection, const char *what)
{
    if (file_)
        line(std::to_string(msSinceStart()) + ' ' + std::to_string(connection) + ' ' + what);
}

void FrameRecorder::badHead(int connection, unsigned marker, int total)
{
    char text[64];
    std::snprintf(text, sizeof(text), "bad %08x %d", marker, total);
    event(connection, text);
}

void FrameRecorder::delivered(int participant, const std::vector<char> &frame)
{
    // A shorter frame has no complete head, and the copy below would read past its end.
    if (!file_ || frame.size() < static_cast<std::size_t>(Wire::kHeadSize))
        return;
    CMsgHead head;
    std::memcpy(&head, frame.data(), sizeof(head));
    const QByteArray payload(frame.data() + Wire::kHeadSize, static_cast<int>(frame.size()) - Wire::kHeadSize);
    line(std::to_string(msSinceStart()) + ' ' + std::to_string(participant) + " to " + std::to_string(head.type)
         + ' ' + std::to_string(frame.size()) + ' ' + payload.toHex().toStdString());
}

void FrameRecorder::line(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}
