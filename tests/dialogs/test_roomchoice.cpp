// The room choice and the room password prompt, fed from the session's room list.
#include "gbktext.h"
#include "meetingentry.h"
#include "modalwatcher.h"
#include "roompassworddialog.h"
#include "selroomdialog.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The record starts zeroed, so whatever the writes below leave untouched stays zero. Name and
// password pass through GbkText, which is why callers may give Chinese text, while the marker is
// copied as plain bytes and has to be shorter than its field to stay terminated.
CRoomData room(int id, int people, const QString &name, const char *marker, const QString &password)
{
    CRoomData record{};
    record.roomId = id;
    record.userCountOrUserId = people;
    GbkText::writeField(record.roomName, sizeof(record.roomName), name);
    std::strncpy(record.passwordMarker, marker, sizeof(record.passwordMarker));
    GbkText::writeField(record.password, sizeof(record.password), password);
    return record;
}

// Replaces the list in the shared session, so each test that depends on rooms sets its own before
// it builds the dialog or prompt.
void setRooms(std::initializer_list<CRoomData> rooms)
{
    zembrica->roomUserLists().setRooms(std::vector<CRoomData>(rooms.begin(), rooms.end()));
}

TEST(RoomChoice, TableShowsPositionNameAndPeopleOfEveryRoom)
{
    // The ids 70 and 12 are out of order and match neither position: rows follow the list, and the
    // first column counts 1, 2 instead of showing ids. The count of -5 must appear unchanged, not
    // clamped to zero.
    setRooms({room(70, 3, QStringLiteral("第一会议室"), "0", QString()),
              room(12, -5, QStringLiteral("Board"), "", QString())});
    selRoomDialog dialog;
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // Fatal, since item() returns null for a row that doesn't exist and the next lines dereference
    // it.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("第一会议室"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("3"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("-5"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("会议室人数"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择会议室的名称"));
}

TEST(RoomChoice, EnteringWithoutSelectionAsksForARoom)
{
    // With an empty list there is no row that could be selected.
    setRooms({});
    selRoomDialog dialog;
    ModalWatcher watcher;
    dialog.findChild<QPushButton *>(QStringLiteral("selButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), QStringLiteral("请选择会议室    "));
}

TEST(RoomChoice, DoubleClickChoosesTheRoomAndEntersIt)
{
    // A room with a password: entering it asks for the password first,
    // which is where the test stops (the prompt is cancelled).
    setRooms({room(70, 3, QStringLiteral("第一会议室"), "0", QString()),
              room(12, 5, QStringLiteral("保密会议室"), "1", QStringLiteral("8888"))});
    selRoomDialog dialog;
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    bool prompted = false;
    // A modal prompt can run its own event loop inside the double click, so code after the click
    // might not run until it closes. A timer started beforehand still fires in that loop and
    // closes the prompt from there.
    QTimer cancelPrompt;
    QObject::connect(&cancelPrompt, &QTimer::timeout, [&] {
        // The cast gives null when no modal widget is active or when it is another kind of dialog;
        // the timer then just tries again 20 ms later.
        if (auto *prompt = qobject_cast<RoomPasswordDialog *>(QApplication::activeModalWidget())) {
            prompted = true;
            prompt->reject();
        }
    });
    cancelPrompt.start(20);
    // The cell is row 1, column 1, the name of the second room. visualRect() answers in viewport
    // coordinates, so the mouse events go to the viewport and not to the table.
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_TRUE(waitFor([&] { return prompted; }));
    // What is stored is the zero-based row, 1 here, and not the room id 12.
    EXPECT_EQ(zembrica->roomState().selectedRoomRow.load(), 1);
    EXPECT_TRUE(dialog.isVisible()) << "a cancelled password leaves the choice open";
}

// The label becomes the test name's suffix, so it has to be unique and made of letters, digits and
// underscores.
struct PasswordCase {
    const char *label;
    QString stored;
    QString typed;
    bool accepted;
};

class RoomPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(RoomPassword, AcceptsOnlyTheExactPassword)
{
    setRooms({room(1, 0, QStringLiteral("a"), "1", GetParam().stored)});
    // Points the prompt at the one room in the list; the row is set before the prompt is built, as
    // the dialog would have done.
    zembrica->roomState().selectedRoomRow = 0;
    RoomPasswordDialog prompt;
    prompt.show();
    ModalWatcher watcher;
    prompt.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(GetParam().typed);
    prompt.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    if (GetParam().accepted) {
        // A fresh QDialog has the result Rejected, so Accepted here can only come from the click.
        EXPECT_EQ(prompt.result(), QDialog::Accepted);
    } else {
        ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
        EXPECT_EQ(watcher.texts().value(0), QStringLiteral("会议室密码不正确   "));
        EXPECT_TRUE(prompt.isVisible());
    }
}

// The first case mixes Chinese and digits, so the stored password has to survive the trip through
// GBK. In the last one the room is still marked "1" but its password is empty, and an empty entry
// must match it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomPassword,
    ::testing::Values(PasswordCase{"right", QStringLiteral("开会123"), QStringLiteral("开会123"), true},
                      PasswordCase{"wrong", QStringLiteral("abc"), QStringLiteral("abd"), false},
                      PasswordCase{"case_differs", QStringLiteral("abc"), QStringLiteral("ABC"), false},
                      PasswordCase{"empty_stored_accepts_empty", QString(), QString(), true}),
    [](const ::testing::TestParamInfo<PasswordCase> &info) { return std::string(info.param.label); });

struct KernelCase {
    const char *release;
    bool above5;
};

class KernelVersion : public ::testing::TestWithParam<KernelCase> {};

// The release text goes in on failure, because these cases have no names of their own.
TEST_P(KernelVersion, MajorAboveFive)
{
    EXPECT_EQ(MeetingEntry::kernelMajorAbove5(QString::fromLatin1(GetParam().release)), GetParam().above5)
        << GetParam().release;
}

// 5.15.0 stays false because the major number 5 is not above 5, whatever the minor. 10.2 must be
// read as the number ten; its first digit alone would give 1 and fail. A text that doesn't start
// with a number, or is empty, counts as not above, and the newline after the first release does no
// harm.
INSTANTIATE_TEST_SUITE_P(Releases, KernelVersion,
                         ::testing::Values(KernelCase{"6.1.0-27-amd64\n", true}, KernelCase{"5.15.0", false},
                                           KernelCase{"10.2", true}, KernelCase{"linux-6", false},
                                           KernelCase{"", false}));

} // namespace
