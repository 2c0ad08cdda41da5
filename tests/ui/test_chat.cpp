// Sending chat from the meeting window (the bytes of message 25, the echo,
// the history) and the dialog of old lines with its two deletions.
#include "meetingwindowfixture.h"
#include "modalwatcher.h"
#include "moremsgdialog.h"
#include "waitfor.h"
#include "wire.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest/QTest>

#include <cstring>
#include <iterator>

using namespace std::chrono_literals;

namespace {

// Sends lines through the meeting window and compares the recorded payload byte by byte: a fixed
// head with receiver, sender, room and length, then the text in GBK. The same line is followed
// into the notice area, where it arrives later and has to be waited for, and into the stored
// history, whose writer is flushed before reading. The dialog tests reuse this fixture: they write
// lines to the history first, open the dialog on them and press its buttons.
class Chat : public MeetingWindowTest
{
protected:
    CChatHead chatHead(const QByteArray &payload) const
    {
        return Wire::readRecord<CChatHead>(payload.constData(), payload.size());
    }
    // All bytes behind the head, padding zeros included, so a wrong amount of padding fails the
    // comparison.
    QByteArray chatText(const QByteArray &payload) const { return payload.mid(static_cast<int>(sizeof(CChatHead))); }
    // The whole field and not just the name, so bytes left over behind a short name are noticed.
    static QByteArray nameBytes(const QString &name)
    {
        const Wire::NameField bytes = field(name);
        return QByteArray(bytes.data(), Wire::kNameSize);
    }
};

TEST_F(Chat, LineToEverybodyOnTheWire)
{
    MainWindow *window = openShown();
    window->chat().chatInput()->setText(QStringLiteral("ab"));
    QTest::mouseClick(window->chat().sendButton(), Qt::LeftButton);
    const std::vector<QByteArray> lines = sentPayloads(Wire::Chat);
    ASSERT_EQ(lines.size(), 1u);
    const CChatHead head = chatHead(lines[0]);
    // "全部" as its four GBK bytes, then zeros.
    EXPECT_EQ(QByteArray(head.receiver, Wire::kNameSize), QByteArray("\xC8\xAB\xB2\xBF", 4) + QByteArray(26, '\0'));
    EXPECT_EQ(QByteArray(head.sender, Wire::kNameSize), nameBytes(QStringLiteral("张三")));
    EXPECT_EQ(head.roomId, 7);
    // Three UTF-16 units with the line feed, doubled.
    EXPECT_EQ(head.textLength, 6);
    // textLength counts two bytes for each UTF-16 unit, while "ab" and the line feed take three
    // bytes in GBK. The other three are zeros.
    EXPECT_EQ(chatText(lines[0]), QByteArray("ab\n\0\0\0", 6));
    EXPECT_TRUE(window->chat().chatInput()->text().isEmpty());

    ASSERT_TRUE(waitFor([window] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("ab")); }));
    const QRegularExpression echo(QStringLiteral("^\\(\\d\\d:\\d\\d:\\d\\d\\) 张三\nab\n$"));
    EXPECT_TRUE(echo.match(window->chat().noticeArea()->toPlainText()).hasMatch()) << window->chat().noticeArea()->toPlainText().toStdString();
    // Without the flush the line could still be waiting in the writer when the history is read.
    zembrica->records().chatWriter().flush();
    const std::set<std::string> history = zembrica->records().chatHistory().GetData();
    ASSERT_FALSE(history.empty());
    // The set is sorted, so rbegin() is its greatest entry. mid(20) drops the time in front of the
    // text.
    EXPECT_EQ(QString::fromStdString(*history.rbegin()).mid(20), QStringLiteral("张三\n ab\n"));
}

TEST_F(Chat, EmptyLineSendsNothingAndEchoesNothing)
{
    MainWindow *window = openShown();
    QTest::mouseClick(window->chat().sendButton(), Qt::LeftButton);
    QTest::keyClick(window->chat().chatInput(), Qt::Key_Return);
    // Lets a posted echo arrive; without this the empty notice area would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sentPayloads(Wire::Chat).empty());
    EXPECT_TRUE(window->chat().noticeArea()->toPlainText().isEmpty());
}

TEST_F(Chat, ReturnSendsToTheChosenParticipant)
{
    addUsers({QStringLiteral("张三"), QStringLiteral("李四")});
    MainWindow *window = openShown();
    // Fills the recipient box from the users. It comes before setCurrentText, which in a box that
    // is not editable can only choose an entry already there.
    window->SetTableData();
    window->chat().recipientBox()->setCurrentText(QStringLiteral("李四"));
    window->chat().chatInput()->setText(QStringLiteral("你好"));
    QTest::keyClick(window->chat().chatInput(), Qt::Key_Return);
    const std::vector<QByteArray> lines = sentPayloads(Wire::Chat);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(QByteArray(chatHead(lines[0]).receiver, Wire::kNameSize), nameBytes(QStringLiteral("李四")));
    EXPECT_EQ(chatHead(lines[0]).textLength, 6);
    // Two characters and the line feed are three units, so the length is 6; in GBK they take five
    // bytes and one zero fills up.
    EXPECT_EQ(chatText(lines[0]), GbkText::fromUnicode(QStringLiteral("你好\n")) + QByteArray(1, '\0'));
}

TEST_F(Chat, LineEditHoldsWhatOneMessageCarries)
{
    // 499 characters and the line feed: at most 1000 GBK bytes, all sent.
    MainWindow *window = openShown();
    // The line edit cuts 600 characters to 499. With the line feed that is 2 * 499 + 1 = 999 GBK
    // bytes, and the announced length is 2 * 500 = 1000.
    window->chat().chatInput()->setText(QString(600, QChar(0x4E2D)));
    EXPECT_EQ(window->chat().chatInput()->text().size(), 499);
    QTest::keyClick(window->chat().chatInput(), Qt::Key_Return);
    const std::vector<QByteArray> lines = sentPayloads(Wire::Chat);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(chatHead(lines[0]).textLength, 1000);
    EXPECT_EQ(GbkText::toUnicode(chatText(lines[0]).left(999)), QString(499, QChar(0x4E2D)) + QLatin1Char('\n'));
}

TEST_F(Chat, VoteManagersLineIsEchoedWithoutABlankAndCutBetweenCharacters)
{
    MainWindow *window = openShown();
    // An odd byte first: the 1000-byte limit falls inside a character.
    const QString text = QLatin1Char('a') + QString(600, QChar(0x4E2D));
    // Does not pass through the line edit, so its limit of 499 characters does not help here and
    // the text has to be cut on sending.
    window->SendAllUserMSG(text);
    const std::vector<QByteArray> lines = sentPayloads(Wire::Chat);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(QByteArray(chatHead(lines[0]).receiver, 4), QByteArray("\xC8\xAB\xB2\xBF", 4));
    EXPECT_EQ(chatHead(lines[0]).textLength, 1000);
    const QByteArray sentText = chatText(lines[0]);
    ASSERT_EQ(sentText.size(), 1000);
    // One byte for "a" and 998 for 499 characters fill 999. The next character would need bytes
    // 1000 and 1001, so the last byte stays zero.
    EXPECT_EQ(sentText.at(999), '\0') << "half a character was sent";
    EXPECT_EQ(GbkText::toUnicode(sentText.left(999)), QLatin1Char('a') + QString(499, QChar(0x4E2D)));
    ASSERT_TRUE(waitFor([window] { return !window->chat().noticeArea()->toPlainText().isEmpty(); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\(\\d\\d:\\d\\d:\\d\\d\\)张三\na"))
                    .match(window->chat().noticeArea()->toPlainText())
                    .hasMatch());
}

// ---------------------------------------------------------------------------
// Old lines

class OldLines : public Chat
{
protected:
    // The lines are written before the dialog is opened. The checks are EXPECT because ASSERT
    // needs a function that returns nothing.
    MoreMsgDialog *openDialog(const std::vector<std::string> &lines)
    {
        MainWindow *window = openShown();
        for (const std::string &line : lines)
            zembrica->records().chatWriter().add(line);
        window->OpenMoreMsg();
        MoreMsgDialog *dialog = window->moreMsgDialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("历史消息"));
        EXPECT_EQ(dialog->size(), QSize(430, 300));
        return dialog;
    }

    // Reads the model behind the list view, so rows scrolled out of sight are included.
    static QStringList shown(MoreMsgDialog *dialog)
    {
        QStringList texts;
        QAbstractItemModel *model = dialog->findChild<QListView *>(QStringLiteral("listView"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, 0).data().toString().mid(20); // without the time
        return texts;
    }

    // A real click in the middle of the row. Item views take mouse events on their viewport, so
    // the position is relative to that and the row has to be visible.
    static void clickRow(MoreMsgDialog *dialog, int row)
    {
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    static void press(MoreMsgDialog *dialog, const char *button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromUtf8(button)), Qt::LeftButton);
    }

    // Flushes first, so additions and deletions still waiting are counted. The result is a set:
    // entries equal in time and text would count once.
    static std::size_t stored()
    {
        zembrica->records().chatWriter().flush();
        return zembrica->records().chatHistory().GetData().size();
    }
};

TEST_F(OldLines, EmptyHistoryListsNothingAndDeletesNothing)
{
    MoreMsgDialog *dialog = openDialog({});
    EXPECT_TRUE(shown(dialog).isEmpty());
    press(dialog, "delpushButton");
    EXPECT_TRUE(shown(dialog).isEmpty());
}

TEST_F(OldLines, DeleteRemovesTheClickedRowThenTheOneThatMovedUp)
{
    MoreMsgDialog *dialog = openDialog({"line1", "line2", "line3"});
    ASSERT_EQ(shown(dialog), (QStringList{QStringLiteral("line1"), QStringLiteral("line2"), QStringLiteral("line3")}));
    press(dialog, "delpushButton"); // before any click: nothing
    EXPECT_EQ(stored(), 3u);
    clickRow(dialog, 0);
    EXPECT_EQ(dialog->selectedRow(), 0);
    press(dialog, "delpushButton");
    EXPECT_EQ(shown(dialog), (QStringList{QStringLiteral("line2"), QStringLiteral("line3")}));
    // No new click: the dialog still remembers row 0, where line2 now stands.
    press(dialog, "delpushButton");
    EXPECT_EQ(shown(dialog), QStringList{QStringLiteral("line3")});
    EXPECT_EQ(stored(), 1u);
}

TEST_F(OldLines, RememberedRowPastTheEndDeletesNothing)
{
    MoreMsgDialog *dialog = openDialog({"line1", "line2"});
    // After this row is deleted one row is left, and the remembered 1 lies just behind the end.
    clickRow(dialog, 1);
    press(dialog, "delpushButton");
    EXPECT_EQ(shown(dialog), QStringList{QStringLiteral("line1")});
    press(dialog, "delpushButton"); // row 1 no longer exists
    EXPECT_EQ(shown(dialog), QStringList{QStringLiteral("line1")});
}

TEST_F(OldLines, DeleteAllAsksFirst)
{
    MoreMsgDialog *dialog = openDialog({"line1", "line2"});
    {
        // Answered with "取消" nothing may go. The scope ends this watcher before the one that
        // confirms is made.
        ModalWatcher watcher(QStringLiteral("取消"));
        press(dialog, "pushButton");
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否删除所有历史消息")});
    }
    EXPECT_EQ(shown(dialog).size(), 2);
    ModalWatcher watcher(QStringLiteral("确定"));
    press(dialog, "pushButton");
    EXPECT_TRUE(shown(dialog).isEmpty());
    EXPECT_EQ(stored(), 0u);
}

} // namespace
