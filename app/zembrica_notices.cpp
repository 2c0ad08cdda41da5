// Notice and chat lines of the main window's message area.
#include "zembrica.h"

#include "gbktext.h"

#include <QTime>

#include <algorithm>
#include <cstring>

namespace {
QString timeNow()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}
} // namespace

void Zembrica::ShowMessage(const QString &notice)
{
    const QString t = timeNow();
    {
        std::lock_guard<std::mutex> lock(noticeMutex_);
        lastLine = notice + QStringLiteral("  ") + t + QLatin1Char('\n');
        noticeList_.push_back(QLatin1Char('(') + t + QStringLiteral(") ") + notice + QLatin1Char('\n'));
    }
    // Outside the notice lock: the history rewrites a file, and the main
    // window takes notices off the list on the GUI thread meanwhile.
    chatHistory.AddMessage(notice.toStdString());
    postToMainWindow(ZEvent::NoticeWaiting);
}

void Zembrica::SetMsg(const char *name, int flag)
{
    const QString who = GbkText::readFieldUnicode(name, Wire::kNameSize);
    if (flag == 1) {
        ShowMessage(who + QStringLiteral(" 已经登陆  "));
        // Whoever comes in while a sign-in runs is signed in.
        SessionWindow *window = mainWindowState();
        if (window && window->isSignRunning())
            window->signRecord().AddUser(GbkText::readField(name, Wire::kNameSize).toStdString(), 0);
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
        lastLine = QLatin1Char('(') + t + QStringLiteral(") ") + s + QLatin1Char('\n') + m;
        noticeList_.push_back(lastLine);
    }
    chatHistory.AddMessage((s + QStringLiteral("   \n") + m).toStdString());
    postToMainWindow(ZEvent::NoticeWaiting);
    if (chatSound)
        queueToMainWindow([](SessionWindow *window) { window->OnPlaySound(); });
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
        const std::size_t textLength = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(n));
        std::memcpy(payload.data() + sizeof(head), text, textLength);
    }
    SendDataType(payload.data(), static_cast<int>(payload.size()), Wire::Chat);
}

bool Zembrica::takeNotice(QString *line)
{
    std::lock_guard<std::mutex> lock(noticeMutex_);
    if (noticeList_.empty())
        return false;
    *line = noticeList_.front();
    noticeList_.pop_front();
    return true;
}
