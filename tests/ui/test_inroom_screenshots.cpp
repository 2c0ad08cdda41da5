// Pictures of the in-room dialogs (room parameters, stream switches,
// personal notes, conference content) over the meeting window, on an X
// server of the test's own with a 1366x768 desktop. Written into the test's
// working folder; skipped where Xvfb is not installed.
#include "confsettingdialog.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "notedialog.h"
#include "onscreen.h"
#include "privatexserver.h"
#include "roomsettingdialog.h"
#include "screenwindow.h"
#include "sentframes.h"
#include "systemsettingdlg.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Each test opens one in-room dialog through the main window, waits until it can be seen, and
// saves the screen around it as a PNG in the current folder. Where a dialog needs content,
// deliver() passes the record straight to zembrica, so no server takes part. save() holds the
// common path from null check to picture. The X server is a constant at namespace scope, so it is
// created once during static initialisation, outside the fixture, and serves all four tests.
const PrivateXServer xserver({"1366x768x24"});

void deliver(int type, const QByteArray &payload)
{
    // DealTCPData is given a writable pointer, so the bytes are copied first and the caller's
    // constant payload stays as it was.
    QByteArray copy = payload;
    zembrica->DealTCPData(copy.data(), copy.size(), static_cast<char>(type));
}

QByteArray gbk(const char *utf8)
{
    // Applied to the text values alone: the markup around them is plain ASCII, which has the same
    // bytes in GBK and UTF-8.
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

class InRoomScreenshots : public ScreenWindowTest
{
protected:
    void SetUp() override
    {
        // The role comes before the base SetUp, so that a window built there already finds a
        // chairman.
        zembrica->roomState().chairman = 1;
        ScreenWindowTest::SetUp();
    }

    // Waits until the dialog is on screen and painted, then saves it with a
    // margin of the window around it.
    void save(QDialog *dialog, const QString &file)
    {
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitFor([dialog] { return dialog->isVisible(); }, 5s));
        // frameGeometry() includes the title bar and border. A frame at 400,200 of 500x300 gives
        // an area at 380,180 of 540x340.
        const QRect area = dialog->frameGeometry().adjusted(-20, -20, 20, 20);
        ASSERT_TRUE(painted(area));
        ASSERT_TRUE(showsOnScreen(area, {window_.get(), dialog}));
        EXPECT_TRUE(grabScreen(area).save(file));
        // It fits the 1366x768 desktop.
        EXPECT_TRUE(dialog->frameGeometry().right() < 1366 && dialog->frameGeometry().bottom() < 768);
    }

    SentFrames sent_;
};

TEST_F(InRoomScreenshots, RoomParameters)
{
    window_->OpenRoomSetting();
    save(window_->dialogOpeners().dialog(Opener::RoomSetting), QStringLiteral("room_parameters.png"));
}

TEST_F(InRoomScreenshots, StreamSwitches)
{
    zembrica->meeting().stopSendingScreen = 1;
    window_->OpenSystemSetting();
    save(window_->dialogOpeners().dialog(Opener::SystemSetting), QStringLiteral("stream_switches.png"));
}

TEST_F(InRoomScreenshots, PersonalNotes)
{
    window_->OpenNoteDialog();
    // The note is sent once the dialog is open, as a server's reply would be.
    deliver(Wire::Notes, "<Note>\r\n<NoteNode roomID=\"0\" userName=\"\" content=\""
                             + gbk("周一例会纪要：\n1. 新版本下周发布\n2. 测试环境由技术部准备") + "\"/>\r\n</Note>");
    save(window_->dialogOpeners().dialog(Opener::NoteDialog), QStringLiteral("personal_notes.png"));
}

TEST_F(InRoomScreenshots, ConferenceContent)
{
    window_->OpenConfSetting();
    // The departments go before the content, so the list is there when the content names one.
    deliver(Wire::DepartmentList, "<ConferenceManager>\r\n<DeptManagerMessage deptID=\"3\" deptName=\""
                                      + gbk("技术部") + "\"/>\r\n<DeptManagerMessage deptID=\"7\" deptName=\""
                                      + gbk("市场部") + "\"/>\r\n</ConferenceManager>");
    deliver(Wire::ConferenceContent,
            "<ConfContent>\r\n<ConfContentNode roomName=\"" + gbk("第一会议室") + "\" content=\""
                + gbk("本周例会：项目进度与下周计划\n请各部门提前准备材料")
                + "\" isPW=\"1\" roomPW=\"8888\" type=\"1\" limitVideo=\"1024\" limitFile=\"512\" "
                  "beginTime=\"2024-01-02 08:30:00\" endTime=\"2029-09-01 00:00:00\" attendNum=\"30\" "
                  "roomDeptID=\"2\" roomDeptShow=\"0\"/>\r\n</ConfContent>");
    QDialog *dialog = window_->dialogOpeners().dialog(Opener::ConfSetting);
    ASSERT_NE(dialog, nullptr);
    // The enabled button marks the content as taken in; a picture taken earlier could show empty
    // fields.
    ASSERT_TRUE(waitFor([dialog] { return dialog->findChild<QWidget *>(QStringLiteral("alterPushButton"))->isEnabled(); },
                        2s));
    save(dialog, QStringLiteral("conference_content.png"));
}

} // namespace
