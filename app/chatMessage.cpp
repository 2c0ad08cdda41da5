/*
 * Keeps the chat lines of each login name in an XML file. Init creates the file if needed; the
 * operations on lines and names take the mutex, load the whole document, walk to the USER elements
 * they need and save only if something changed. Until SetUser has selected a name, storing,
 * reading and deleting lines end without loading the file.
 */
#include "chatMessage.h"

#include "apppaths.h"
#include "localtimetext.h"
#include "zembrica.h"

#include <QFileInfo>
#include <QDebug>

namespace {
const char *const kRoot = "chatMessage";
const char *const kItem = "ITEM";
const char *const kUser = "USER";
const char *const kName = "NAME";
const char *const kMessage = "MESSAGE";
const char *const kText = "TXT";
} // namespace

CChatMessage::CChatMessage() = default;
CChatMessage::~CChatMessage() = default;

QString CChatMessage::filePath()
{
    return AppPaths::dataFolder() + QStringLiteral("/chatMessage.xml");
}

// The caller holds mutex_. Only the previous message is compared, so the sequence A, A, B, A logs
// three lines. A successful load or save clears it, and a problem that returns later is logged
// again.
void CChatMessage::logOnce(const QString &message)
{
    // A broken file would otherwise add a log line for every notice.
    if (message == lastProblem_)
        return;
    lastProblem_ = message;
    qWarning().noquote() << message;
    Zembrica::WriteLogFile(message);
}

bool CChatMessage::loadLocked()
{
    const QString path = filePath();
    if (document_.Load(path)) {
        lastProblem_.clear();
        return true;
    }
    // Reached only after a failed load, to tell the two causes apart in the log.
    if (!QFileInfo(path).isFile())
        logOnce(QStringLiteral("chat history %1 is missing; lines are not stored").arg(path));
    else
        logOnce(QStringLiteral("chat history %1 is damaged or unreadable; it is left untouched and lines are not stored")
                    .arg(path));
    return false;
}

void CChatMessage::saveLocked()
{
    const QString path = filePath();
    if (document_.Save(path))
        lastProblem_.clear();
    else
        logOnce(QStringLiteral("chat history %1 could not be saved").arg(path));
}

void CChatMessage::Init()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Existence alone decides: a damaged file is kept as well, so its contents are not replaced by
    // an empty history.
    if (QFileInfo(filePath()).isFile())
        return;
    XmlDocument fresh;
    fresh.AddElem(kRoot);
    fresh.AddChildElem(kItem);
    if (!fresh.Save(filePath()))
        logOnce(QStringLiteral("chat history %1 could not be created").arg(filePath()));
}

void CChatMessage::SetUser(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loadLocked())
        return;
    document_.ResetPos();
    // Only the first ITEM is consulted: a new name is added to it.
    if (!document_.FindChildElem(kItem))
        return;
    document_.IntoElem();
    while (document_.FindChildElem(kUser)) {
        document_.IntoElem();
        const bool isThisUser = document_.GetAttrib(kName) == name;
        document_.OutOfElem();
        if (isThisUser) {
            currentUser_ = name;
            hasUser_ = true;
            // A known name needs no change to the document, so nothing is saved.
            return;
        }
    }
    currentUser_ = name;
    hasUser_ = true;
    document_.AddChildElem(kUser);
    // The new USER must be entered first, or NAME would be set on the ITEM around it.
    document_.IntoElem();
    document_.SetAttrib(kName, name);
    saveLocked();
}

// The caller holds mutex_ and has loaded the document. The name is tested before visit() is
// called, so other users' elements are skipped. Returning true ends both loops, as AddMessages
// does after the first match; GetData returns false to reach every match. A visit must come back
// to the USER it was given, because OutOfElem follows it.
template <typename Visit>
void CChatMessage::forEachOwnUserLocked(Visit visit)
{
    document_.ResetPos();
    while (document_.FindChildElem(kItem)) {
        document_.IntoElem();
        while (document_.FindChildElem(kUser)) {
            document_.IntoElem();
            const bool done = document_.GetAttrib(kName) == currentUser_ && visit();
            document_.OutOfElem();
            if (done)
                return;
        }
        document_.OutOfElem();
    }
}

std::string CChatMessage::stampNow()
{
    return LocalTimeText::now(LocalTimeText::kDateTime);
}

void CChatMessage::AddMessage(const std::string &line)
{
    // The stamp is taken before AddMessages waits for the mutex, so it gives the time of the call.
    AddMessages({StampedLine{stampNow(), line}});
}

void CChatMessage::AddMessages(const std::vector<StampedLine> &lines)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The cheap tests come first: an empty batch, which ChatHistoryWriter may pass, costs no file
    // access.
    if (lines.empty() || !hasUser_ || !loadLocked())
        return;
    // All go to the first USER of the current name, as single lines would.
    forEachOwnUserLocked([&] {
        for (const StampedLine &stamped : lines) {
            document_.AddChildElem(kMessage);
            document_.IntoElem();
            document_.SetAttrib(kText, stamped.stamp + ' ' + stamped.line);
            document_.OutOfElem();
        }
        saveLocked();
        return true;
    });
}

std::set<std::string> CChatMessage::GetData()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasUser_ || !loadLocked())
        return texts_;
    forEachOwnUserLocked([&] {
        while (document_.FindChildElem(kMessage)) {
            document_.IntoElem();
            // Equal lines stored within the same second have the same text and become one entry in
            // the set.
            texts_.insert(document_.GetAttrib(kText));
            document_.OutOfElem();
        }
        return false;
    });
    return texts_;
}

void CChatMessage::DelMessage(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasUser_ || !loadLocked())
        return;
    forEachOwnUserLocked([&] {
        while (document_.FindChildElem(kMessage)) {
            document_.IntoElem();
            // The result is kept in a variable because it is needed again after the element has
            // been removed and left.
            const bool found = document_.GetAttrib(kText) == text;
            if (found)
                document_.RemoveElem();
            document_.OutOfElem();
            if (found) {
                texts_.erase(text);
                saveLocked();
                return true;
            }
        }
        return false;
    });
}

void CChatMessage::DelAllMessage()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasUser_ || !loadLocked())
        return;
    bool removedAny = false;
    forEachOwnUserLocked([&] {
        while (document_.FindChildElem(kMessage)) {
            document_.IntoElem();
            // The text must be read before RemoveElem takes the element away.
            texts_.erase(document_.GetAttrib(kText));
            document_.RemoveElem();
            document_.OutOfElem();
            removedAny = true;
        }
        return false;
    });
    // One atomic rewrite at the end: each intermediate file would be as
    // valid, but rewriting once per line makes clearing a long history slow.
    if (removedAny)
        saveLocked();
}
