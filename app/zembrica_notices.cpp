// Notice and chat lines of the main window's message area.
#include "zembrica.h"

#include "gbktext.h"
#include "localtimetext.h"
#include "customevents.h"
#include "wire.h"


#include <algorithm>
#include <cstring>

namespace {
QString timeNow()
{
    return QString::fromStdString(LocalTimeText::now(LocalTimeText::kTime));
}

// Lines kept back while there is no main window; a room entry brings a
// line per user, far fewer than this.
constexpr std::size_t kMaxNoticeBacklog = 1000;
} // namespace

void Zembrica::postNotice(const QString &line)
{
    // Called under noticeMutex_, which orders the lines.
    if (postToMainWindow(ZEvent::NoticeWaiting, ZEvent::NoticeLine{line}))
        return;
    noticeBacklog_.push_back(line);
    if (noticeBacklog_.size() > kMaxNoticeBacklog)
        noticeBacklog_.pop_front();
}

void Zembrica::ShowMessage(const QString &notice)
{
    const QString t = timeNow();
    {
        std::lock_guard<std::mutex> lock(noticeMutex_);
        lastLine_ = notice + QStringLiteral("  ") + t + QLatin1Char('\n');
        postNotice(QLatin1Char('(') + t + QStringLiteral(") ") + notice + QLatin1Char('\n'));
    }
    records_.chatWriter().add(notice.toStdString());
}

void Zembrica::SetMsg(const char *name, int flag)
{
    const QString who = GbkText::readFieldUnicode(name, Wire::kNameSize);
    if (flag == 1) {
        ShowMessage(who + QStringLiteral(" 已经登陆  "));
        // Whoever comes in while a sign-in runs is signed in.
        if (records_.sign().isRunning())
            records_.sign().record().AddUser(GbkText::readField(name, Wire::kNameSize).toStdString(), 0);
    } else
        ShowMessage(who + QStringLiteral(" 已经退出  "));
}

void Zembrica::ReceiveVideoConferenceUserData(int flag, const char *name)
{
    SetMsg(name, flag);
}

void Zembrica::ReceiveRemoteMSG(const char *sender, const char *text, int length)
{
    const QString t = timeNow();
    const QString s = GbkText::readFieldUnicode(sender, Wire::kNameSize);
    const int n = std::clamp(length, 0, Wire::kMaxChatText);
    // The text may carry padding zeros: it ends at the first NUL.
    const QString m = GbkText::toUnicode(GbkText::readField(text, static_cast<std::size_t>(n)));
    {
        std::lock_guard<std::mutex> lock(noticeMutex_);
        lastLine_ = QLatin1Char('(') + t + QStringLiteral(") ") + s + QLatin1Char('\n') + m;
        postNotice(lastLine_);
    }
    records_.chatWriter().add((s + QStringLiteral("   \n") + m).toStdString());
    if (roomState_.chatSound)
        queueToMainWindow([](SessionWindow *window) { window->OnPlaySound(); });
}

QString Zembrica::lastNoticeLine() const
{
    std::lock_guard<std::mutex> lock(noticeMutex_);
    return lastLine_;
}

void Zembrica::addOwnChatLine(const QString &echo)
{
    std::lock_guard<std::mutex> lock(noticeMutex_);
    lastLine_ = echo;
    postNotice(echo);
}

void Zembrica::SendMsgData(const char *receiver, const char *text, int length, const char *sender, int room)
{
    const int n = std::clamp(length, 0, Wire::kMaxChatText);
    std::vector<char> payload(sizeof(CChatHead) + static_cast<std::size_t>(n), 0);
    CChatHead head{};
    if (receiver)
        std::memcpy(head.receiver, receiver, Wire::kNameSize);
    if (sender)
        std::memcpy(head.sender, sender, Wire::kNameSize);
    head.roomId = room;
    head.textLength = n;
    std::memcpy(payload.data(), &head, sizeof(head));
    if (text && n > 0) {
        // The caller's text is NUL-terminated GBK; the rest of n stays zero.
        // A text longer than n is cut between characters, never inside one.
        const QByteArray gbk(text, static_cast<int>(std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(n) + 1)));
        const int textLength = GbkText::fittingLength(gbk, n);
        std::memcpy(payload.data() + sizeof(head), gbk.constData(), static_cast<std::size_t>(textLength));
    }
    SendDataType(payload.data(), static_cast<int>(payload.size()), Wire::Chat);
}
