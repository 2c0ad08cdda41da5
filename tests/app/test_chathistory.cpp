// The chat history file: first start, later starts, exact lines, deletions,
// damaged and old files, and lines added from two threads.
#include "apppaths.h"
#include "chatMessage.h"
#include "chathistorywriter.h"
#include "zembrica.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Qt calls the message handler on whichever thread logs, so warnings is touched only under this
// lock. Both are at file scope because the handler is a plain function and carries no context.
std::mutex warningsMutex;
QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages of other types are dropped while the handler is installed.
    if (type == QtWarningMsg) {
        std::lock_guard<std::mutex> lock(warningsMutex);
        warnings << message;
    }
}

// gtest builds a new fixture for each test, so each one works in a temporary folder of its own and
// starts without a history file.
class ChatHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // CChatMessage::filePath() follows the data folder, so this has to come before a test or
        // helper touches the file.
        AppPaths::setDataFolder(folder.path());
        {
            std::lock_guard<std::mutex> lock(warningsMutex);
            warnings.clear();
        }
        // Installed after the list is cleared, so warned() sees this test's messages only. Should
        // an assertion above stop SetUp, TearDown still runs and passes null, which restores Qt's
        // default handler.
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    QByteArray fileBytes() const
    {
        QFile file(CChatMessage::filePath());
        // A missing file and an empty one both read as empty here; tests that need the difference
        // ask QFile::exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(CChatMessage::filePath());
        // Opened without the Text flag, so line ends and zero bytes are written as given. A failed
        // ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static bool warned(const QString &part)
    {
        std::lock_guard<std::mutex> lock(warningsMutex);
        for (const QString &message : warnings) {
            if (message.contains(part))
                return true;
        }
        return false;
    }
    // The stored text's line, after its "yyyy-MM-dd hh:mm:ss " stamp.
    static std::string lineOf(const std::string &text)
    {
        // The stamp takes 19 characters and the blank makes 20, so "2026-03-01 09:00:00 same"
        // gives "same". Anything else gives "<no stamp>", which then shows up in the failed
        // comparison.
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d $"));
        if (text.size() < 20 || !stamp.match(QString::fromStdString(text.substr(0, 20))).hasMatch())
            return "<no stamp>";
        return text.substr(20);
    }

    QTemporaryDir folder;
    QtMessageHandler previousHandler = nullptr;
};

// The exact bytes fix the layout: CRLF line ends, elements without children closed in one tag, and
// the user's element placed inside the ITEM that Init wrote.
TEST_F(ChatHistory, FirstStartCreatesTheFileAndAddsTheUser)
{
    CChatMessage history;
    history.Init();
    EXPECT_EQ(fileBytes(), QByteArray("<chatMessage>\r\n<ITEM/>\r\n</chatMessage>\r\n"));
    history.SetUser("alice");
    EXPECT_EQ(fileBytes(), QByteArray("<chatMessage>\r\n<ITEM>\r\n<USER NAME=\"alice\"/>\r\n</ITEM>\r\n"
                                      "</chatMessage>\r\n"));
    EXPECT_TRUE(history.GetData().empty());
}

TEST_F(ChatHistory, LaterStartAppendsAndOtherNamesStaySeparate)
{
    {
        // The block destroys the first object before the second starts, so "one" has to come back
        // from the file.
        CChatMessage first;
        first.Init();
        first.SetUser("alice");
        first.AddMessage("one");
    }
    CChatMessage again;
    again.Init();
    again.SetUser("alice");
    again.AddMessage("two");
    // The stamps come from the clock, so they are cut off before comparing.
    std::set<std::string> lines;
    for (const std::string &text : again.GetData())
        lines.insert(lineOf(text));
    EXPECT_EQ(lines, (std::set<std::string>{"one", "two"}));

    CChatMessage other;
    // No Init() here: SetUser alone is enough to work on the existing file and add the new name.
    other.SetUser("bob");
    EXPECT_TRUE(other.GetData().empty());
    const QByteArray bytes = fileBytes();
    // The closing ITEM tag right after bob's element shows that a new name goes behind the ones
    // already there.
    EXPECT_NE(bytes.indexOf("<USER NAME=\"bob\"/>\r\n</ITEM>"), -1) << bytes.constData();
}

// The label becomes part of the test's name, so gtest allows only letters, digits and underscores
// in it.
struct LineCase {
    const char *label;
    std::string line;
};

// gtest finds this by argument type and prints the label in place of the struct's raw bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.label;
}

// WithParamInterface adds the parameter without bringing in a second Test base beside the one from
// ChatHistory.
class ChatLines : public ChatHistory, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ChatLines, ComeBackExactlyAsStored)
{
    CChatMessage history;
    history.Init();
    history.SetUser("alice");
    history.AddMessage(GetParam().line);
    // A second object has to get the line from the file, so the text has been through both
    // escaping and parsing.
    CChatMessage reread;
    reread.SetUser("alice");
    const std::set<std::string> texts = reread.GetData();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(lineOf(*texts.begin()), GetParam().line);
}

// "&amp; &#10;" comes back unchanged only if its ampersands are escaped on writing; otherwise it
// would be read as "&", a blank and a line break. The CRLF case fails if a single \r is lost.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChatLines,
    ::testing::Values(LineCase{"MarkupCharacters", "a<b&c\"d'e>f"}, LineCase{"ChatLineWithBreak", "b   \nhello"},
                      LineCase{"CrLfAndBlankLines", "x\r\n\r\ny\n"}, LineCase{"Chinese", "张三 已经登陆  "},
                      LineCase{"LeadingAndTrailingBlanks", "  x\t "}, LineCase{"LooksLikeAnEntity", "&amp; &#10;"}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.label); });

// The same stamped text stands twice under alice and once under bob, so tests can tell a deletion
// of one copy from one of all copies or of another user's line.
const QByteArray kTwoSameTexts = "<chatMessage>\r\n<ITEM>\r\n<USER NAME=\"alice\">\r\n"
                                 "<MESSAGE TXT=\"2026-03-01 09:00:00 same\"/>\r\n"
                                 "<MESSAGE TXT=\"2026-03-01 09:00:00 same\"/>\r\n"
                                 "<MESSAGE TXT=\"2026-03-01 09:00:05 other\"/>\r\n"
                                 "</USER>\r\n<USER NAME=\"bob\">\r\n"
                                 "<MESSAGE TXT=\"2026-03-01 09:00:00 same\"/>\r\n"
                                 "</USER>\r\n</ITEM>\r\n</chatMessage>\r\n";

TEST_F(ChatHistory, EqualTextsAppearOnceAndDeletingRemovesTheFirstOnly)
{
    writeFile(kTwoSameTexts);
    CChatMessage history;
    history.SetUser("alice");
    // Three lines are stored for alice, but GetData returns a set, so the two equal ones count as
    // one.
    EXPECT_EQ(history.GetData().size(), 2u);
    history.DelMessage("2026-03-01 09:00:00 same");
    const QByteArray bytes = fileBytes();
    // The text stood in the file three times and one deletion leaves two: alice's second copy and
    // bob's. That is why alice's set below still contains it.
    EXPECT_EQ(bytes.count("2026-03-01 09:00:00 same"), 2) << bytes.constData();
    EXPECT_EQ(history.GetData(), (std::set<std::string>{"2026-03-01 09:00:00 same", "2026-03-01 09:00:05 other"}));
}

TEST_F(ChatHistory, DeletingAnUnknownTextChangesNothing)
{
    writeFile(kTwoSameTexts);
    CChatMessage history;
    history.SetUser("alice");
    const std::set<std::string> before = history.GetData();
    // Shares its stamp with stored lines, so a match on the stamp alone would delete something and
    // show here.
    history.DelMessage("2026-03-01 09:00:00 never stored");
    EXPECT_EQ(fileBytes(), kTwoSameTexts);
    EXPECT_EQ(history.GetData(), before);
}

TEST_F(ChatHistory, DeletingAllKeepsOtherNamesLines)
{
    writeFile(kTwoSameTexts);
    CChatMessage history;
    history.SetUser("alice");
    history.GetData();
    history.DelAllMessage();
    EXPECT_TRUE(history.GetData().empty());
    // The user's element stays as an empty tag; only its messages go.
    EXPECT_EQ(fileBytes(), QByteArray("<chatMessage>\r\n<ITEM>\r\n<USER NAME=\"alice\"/>\r\n<USER NAME=\"bob\">\r\n"
                                      "<MESSAGE TXT=\"2026-03-01 09:00:00 same\"/>\r\n"
                                      "</USER>\r\n</ITEM>\r\n</chatMessage>\r\n"));
}

TEST_F(ChatHistory, OldFileWithOtherLayoutIsReadAndKept)
{
    // Written by an older build: declaration, LF line ends, indentation, a
    // line break as an entity and one raw.
    writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<chatMessage>\n  <ITEM>\n"
              "    <USER NAME=\"alice\">\n"
              "      <MESSAGE TXT=\"2025-12-31 23:59:59 b   &#10;hello\" />\n"
              "      <MESSAGE TXT=\"2025-12-31 23:59:59 raw\nbreak &lt;x&gt;\"></MESSAGE>\n"
              "    </USER>\n  </ITEM>\n</chatMessage>\n");
    CChatMessage history;
    history.Init();
    history.SetUser("alice");
    history.AddMessage("new");
    std::set<std::string> lines;
    for (const std::string &text : history.GetData())
        lines.insert(lineOf(text));
    // The entity &#10; and the raw line break both come back as line breaks, and &lt; and &gt; as
    // the plain characters.
    EXPECT_EQ(lines, (std::set<std::string>{"b   \nhello", "raw\nbreak <x>", "new"}));
    // The existing element for alice must be found despite the indentation; a second one would
    // make this 2.
    EXPECT_EQ(fileBytes().count("<USER "), 1);
}

struct DamageCase {
    const char *label;
    QByteArray contents;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.label;
}

class DamagedHistory : public ChatHistory, public ::testing::WithParamInterface<DamageCase> {};

// Runs the calls that change a good file, since damage has to block each of them. The text passed
// to DelMessage is the one stored in the truncated and zero-padded cases, so there is a line it
// could hit.
TEST_P(DamagedHistory, IsNeverSavedOver)
{
    writeFile(GetParam().contents);
    CChatMessage history;
    history.Init();
    history.SetUser("alice");
    history.AddMessage("lost rather than overwrite");
    history.GetData();
    history.DelMessage("2026-03-01 09:00:00 hi");
    history.DelAllMessage();
    EXPECT_EQ(fileBytes(), GetParam().contents);
    EXPECT_TRUE(warned(QStringLiteral("damaged")));
}

// Opens three outer elements and 200 MESSAGE elements inside them, a depth of 203, and closes
// none.
QByteArray nestedTooDeep()
{
    QByteArray text = "<chatMessage><ITEM><USER NAME=\"alice\">";
    for (int i = 0; i < 200; ++i)
        text += "<MESSAGE>";
    return text;
}

// The zero-padded case is a complete document with 64 zero bytes behind it, so a reader that stops
// at the last end tag would miss the damage. An existing empty file counts as damaged too, whereas
// a missing one is created by Init.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHistory,
    ::testing::Values(
        DamageCase{"Truncated", "<chatMessage>\r\n<ITEM>\r\n<USER NAME=\"alice\">\r\n"
                                "<MESSAGE TXT=\"2026-03-01 09:00:00 hi\"/>\r\n<MESS"},
        DamageCase{"ZeroPaddedAfterCrash",
                   QByteArray("<chatMessage>\r\n<ITEM>\r\n<USER NAME=\"alice\">\r\n"
                              "<MESSAGE TXT=\"2026-03-01 09:00:00 hi\"/>\r\n</USER>\r\n</ITEM>\r\n</chatMessage>\r\n") +
                       QByteArray(64, '\0')},
        DamageCase{"Empty", QByteArray()}, DamageCase{"NotXml", "chat log\n"},
        DamageCase{"NestedTooDeep", nestedTooDeep()}),
    [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.label); });

TEST_F(ChatHistory, FailedSaveIsLogged)
{
    // Points to a subfolder that does not exist, so the file cannot be created in it.
    AppPaths::setDataFolder(folder.filePath(QStringLiteral("missing")));
    CChatMessage history;
    history.Init();
    EXPECT_TRUE(warned(QStringLiteral("could not be created")));
    EXPECT_FALSE(QFile::exists(CChatMessage::filePath()));
}

// Without a name there is no element to put a line under, so it is dropped silently: no file and
// no warning.
TEST_F(ChatHistory, NothingIsStoredOrReadBeforeALoginName)
{
    CChatMessage history;
    history.AddMessage("early notice");
    EXPECT_FALSE(QFile::exists(CChatMessage::filePath()));
    EXPECT_TRUE(history.GetData().empty());
    EXPECT_FALSE(warned(QStringLiteral("chat history")));
}

// Both threads share one object. Prefix and number make each text unique, so no two merge in the
// set and its size must be 2 * 40 = 80.
TEST_F(ChatHistory, TwoThreadsAddingLinesLoseNone)
{
    CChatMessage history;
    history.Init();
    history.SetUser("alice");
    constexpr int kLinesPerThread = 40;
    auto addLines = [&history](const std::string &prefix) {
        for (int i = 0; i < kLinesPerThread; ++i)
            history.AddMessage(prefix + std::to_string(i));
    };
    std::thread receiveThread(addLines, "received ");
    std::thread guiThread(addLines, "own ");
    receiveThread.join();
    guiThread.join();
    std::set<std::string> lines;
    for (const std::string &text : history.GetData())
        lines.insert(lineOf(text));
    EXPECT_EQ(lines.size(), 2u * kLinesPerThread);
    EXPECT_EQ(lines.count("received 39") + lines.count("own 0"), 2u);
}

TEST_F(ChatHistory, ABurstIsStoredAsIfLineByLine)
{
    // The stamps are given rather than taken from the clock, so two runs can be compared byte for
    // byte.
    const std::vector<CChatMessage::StampedLine> lines{{"2026-03-01 09:00:00", "one"},
                                                       {"2026-03-01 09:00:00", "two\nlines"},
                                                       {"2026-03-01 09:00:01", "a<b&c"}};
    auto store = [&lines](bool asBurst) {
        // Each run has to start without a file; otherwise the second would append to the three
        // lines of the first.
        QFile::remove(CChatMessage::filePath());
        CChatMessage history;
        history.Init();
        history.SetUser("alice");
        if (asBurst) {
            history.AddMessages(lines);
            return;
        }
        for (const auto &line : lines)
            history.AddMessages({line});
    };
    store(false);
    const QByteArray oneByOne = fileBytes();
    store(true);
    EXPECT_EQ(fileBytes(), oneByOne);
    // Two files that both lost lines could still be equal, so the count shows that all three were
    // stored.
    EXPECT_EQ(oneByOne.count("<MESSAGE "), 3);
}

// The order of the stored lines (the set returned by GetData is ordered by text).
std::vector<std::string> storedLineOrder(const QByteArray &file)
{
    std::vector<std::string> order;
    // The capture ends at the next double quote and entities are not decoded, so this suits lines
    // without markup characters.
    const QRegularExpression text(QStringLiteral("TXT=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ([^\"]*)\""));
    auto matches = text.globalMatch(QString::fromUtf8(file));
    while (matches.hasNext())
        order.push_back(matches.next().captured(1).toStdString());
    return order;
}

TEST_F(ChatHistory, WriterStoresEverythingQueuedBeforeItGoesInOrder)
{
    CChatMessage history;
    {
        // Declared after history, which it works on, so it is destroyed first. Its destructor has
        // to store what is still queued, because the file is read right after the block.
        ChatHistoryWriter writer(history);
        writer.selectUser("alice");
        constexpr int kLinesPerThread = 200;
        auto addLines = [&writer](const std::string &prefix) {
            for (int i = 0; i < kLinesPerThread; ++i)
                writer.add(prefix + std::to_string(i));
        };
        std::thread receiveThread(addLines, "received ");
        std::thread guiThread(addLines, "own ");
        receiveThread.join();
        guiThread.join();
    } // the writer goes with lines still queued
    const std::vector<std::string> order = storedLineOrder(fileBytes());
    ASSERT_EQ(order.size(), 400u);
    // How the two threads interleave is not fixed, so order is checked within each prefix only:
    // "own 0" to "own 199", and the same for "received ".
    for (const std::string prefix : {"received ", "own "}) {
        std::vector<std::string> ofThread;
        for (const std::string &line : order) {
            if (line.rfind(prefix, 0) == 0)
                ofThread.push_back(line);
        }
        // Stops the test on a wrong count, so the loop below cannot index past the end.
        ASSERT_EQ(ofThread.size(), 200u) << prefix;
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(ofThread[static_cast<std::size_t>(i)], prefix + std::to_string(i));
    }
}

TEST_F(ChatHistory, WriterStoresNothingBeforeTheLoginNameAsBefore)
{
    CChatMessage history;
    ChatHistoryWriter writer(history);
    // Queued ahead of the name. If the writer applied the name before earlier lines, this one
    // would be stored as well.
    writer.add("before the name");
    writer.selectUser("alice");
    writer.add("after the name");
    // Waits for the queue to be stored, so the file can be read while the writer is still alive.
    writer.flush();
    EXPECT_EQ(storedLineOrder(fileBytes()), std::vector<std::string>{"after the name"});
}

TEST_F(ChatHistory, SessionNoticesAndChatLinesReachTheHistory)
{
    // Uses the session's own writer and history rather than local ones, so the lines take the
    // route they take in the program.
    zembrica->records().chatWriter().selectUser("me");
    zembrica->ShowMessage(QStringLiteral("a 已经登陆  "));
    char sender[Wire::kNameSize] = "b";
    char text[] = "hello";
    // 5 is the length of "hello" without its terminator. The line is stored as the sender, three
    // blanks, a line break and the text.
    zembrica->ReceiveRemoteMSG(sender, text, 5);
    zembrica->records().chatWriter().flush();
    std::set<std::string> lines;
    for (const std::string &stored : zembrica->records().chatHistory().GetData())
        lines.insert(lineOf(stored));
    EXPECT_EQ(lines, (std::set<std::string>{"a 已经登陆  ", "b   \nhello"}));
}

} // namespace
