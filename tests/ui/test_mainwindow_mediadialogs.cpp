// The media dialogs from the meeting window's entries: each opens its
// dialog by its rule, the local screen settings run modally from the
// screen tool bar, and the rotation switches the wall's layout.
#include "gbktext.h"
#include "mainwindow.h"
#include "menuentry.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

class MediaEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().chairman = 1;
        for (const char *name : {"张三", "李四", "王五"}) {
            // Value-initialised, so the fields other than the name start at zero; writeField()
            // stores the name in the record's fixed-size field.
            CPlayerData user{};
            GbkText::writeField(user.userName, sizeof(user.userName), QString::fromUtf8(name));
            zembrica->roomUserLists().appendUser(user);
        }
    }
    void TearDown() override { window_.reset(); }

    QAction *entry(const QString &text) const { return findMenuEntry(window_->menuBar()->actions(), text); }

    TestFolders folders_;
    SentFrames sent_;
    // Built by its member initializer, after folders_ and sent_ but before SetUp() runs: the role,
    // the own name and the users are therefore set while the window already exists.
    std::unique_ptr<MainWindow> window_ = makePublishedWindow();
};

struct EntryCase {
    const char *name;
    const char *entry;
    Opener opener;
    const char *dialogClass;
    bool newEachTime;
};

class MediaEntry : public MediaEntries, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MediaEntry, OpensItsDialogBesideTheWindow)
{
    const EntryCase &c = GetParam();
    QAction *action = entry(QString::fromUtf8(c.entry));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    QPointer<QDialog> first = window_->dialogOpeners().dialog(c.opener);
    action->trigger();
    QPointer<QDialog> second = window_->dialogOpeners().dialog(c.opener);
    // Both pointers must still be alive after the second trigger, so a dialog made anew may not
    // delete its predecessor. For a kept dialog the two are the same object.
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(second->metaObject()->className(), c.dialogClass);
    EXPECT_EQ(first.data() != second.data(), c.newEachTime);
    EXPECT_EQ(second->parentWidget(), window_.get());
    EXPECT_FALSE(second->isModal());
    EXPECT_TRUE(second->isVisible());
}

// Parent, modality and visibility are the same for all five rows, so the columns hold just the
// class and the rule: two entries make a new dialog, three keep theirs.
INSTANTIATE_TEST_SUITE_P(
    Entries, MediaEntry,
    ::testing::Values(EntryCase{"AudioSettings", "音频设置", Opener::AudioSetting, "audioSettingDialog", true},
                      EntryCase{"Rotation", "视频轮巡", Opener::TurnVideoSetting, "TurnVideoDialog", false},
                      EntryCase{"OneOffAssignment", "视频非同步切换", Opener::SelTurnVideoSetting, "SelTurnVideoDialog",
                                false},
                      EntryCase{"PeerLink", "点对点视频连线", Opener::P2PConnect, "P2PConnectDialog", true},
                      EntryCase{"LossStatistics", "数据传输率统计", Opener::LostPacket, "LostPacketDialog", false}),
    [](const ::testing::TestParamInfo<EntryCase> &info) { return std::string(info.param.name); });

TEST_F(MediaEntries, ScreenSettingsRunModallyFromTheScreenToolBar)
{
    QPushButton *button = nullptr;
    for (QPushButton *candidate : window_->findChildren<QPushButton *>()) {
        if (candidate->text() == QStringLiteral("本地屏幕设置"))
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    QStringList seen;
    QTimer closer;
    // click() does not return before the modal run ends, so a timer started beforehand closes the
    // dialog from inside its event loop. The one-entry list afterwards shows that it ran once.
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            seen << dialog->metaObject()->className();
            dialog->reject();
        }
    });
    closer.start(10);
    button->click();
    EXPECT_EQ(seen, QStringList{QStringLiteral("ScreenSettingDialog")});
}

// Drives the real rotation dialog through its named child widgets. Starting sets curVideoNum to
// the chosen 9 and hides the dialog; stopping deletes it, so the next opening has to make a new
// one.
TEST_F(MediaEntries, RotationSwitchesTheWallAndIsMadeAnewAfterItsStop)
{
    entry(QStringLiteral("视频轮巡"))->trigger();
    QPointer<QDialog> rotation = window_->dialogOpeners().dialog(Opener::TurnVideoSetting);
    ASSERT_TRUE(rotation);
    rotation->findChild<QCheckBox *>(QStringLiteral("usercheckBox"))->click();
    rotation->findChild<QComboBox *>(QStringLiteral("numbercomboBox"))->setCurrentText(QStringLiteral("9"));
    rotation->findChild<QPushButton *>(QStringLiteral("turnvideopushButton"))->click();
    EXPECT_EQ(zembrica->meeting().curVideoNum, 9);
    // Hidden, not deleted: the stop button below is reached through the same dialog.
    EXPECT_FALSE(rotation->isVisible());

    rotation->findChild<QPushButton *>(QStringLiteral("stoppushButton"))->click();
    // The stop leaves a deferred deletion behind, delivered here because the test runs no event
    // loop. Without this step the old dialog could still answer the next opening, and the check
    // for a dialog there would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(rotation.isNull());
    entry(QStringLiteral("视频轮巡"))->trigger();
    EXPECT_NE(window_->dialogOpeners().dialog(Opener::TurnVideoSetting), nullptr);
}

} // namespace
