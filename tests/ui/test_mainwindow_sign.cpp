// The meeting window's sign-in (count, end, upload, newcomers, closing the
// window) and its level bars, under the offscreen platform.
#include "apppaths.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "sign.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

CPlayerData user(int id, const QString &name)
{
    CPlayerData record{};
    record.userId = id;
    GbkText::writeField(record.userName, Wire::kNameSize, name);
    return record;
}

std::string gbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

// The notice boxes that no window owns and that are on screen.
QStringList shownBoxes()
{
    QStringList boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && !box->parentWidget())
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
    }
    return boxes;
}

// A window in a room of three (张三 is the local chairman) whose frames are
// recorded instead of sent.
class SignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->roomState().roomId = 7;
        zembrica->roomState().chairman = 1;
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomUserLists().setUsers(
            {user(1, QStringLiteral("张三")), user(2, QStringLiteral("李四")), user(3, QStringLiteral("王五"))});
        zembrica->setFrameSender([this](const char *data, int size) {
            if (size > 9 && static_cast<unsigned char>(data[8]) == Wire::SignUpload)
                uploads_.push_back(std::string(data + 9, static_cast<std::size_t>(size - 9)));
            return size;
        });
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        window_->setSocketCloser([] {});
    }

    void TearDown() override
    {
        window_.reset();
        // The end-of-sign-in box has no parent: one a test leaves open would
        // count as the next test's.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                box->close();
        }
        zembrica->setFrameSender(nullptr);
        zembrica->roomUserLists().clearUsers();
    }

    // What the start dialog does: the choices, the start, the running state.
    void startSignIn(int duration, int automatic)
    {
        window_->signInChoices().setDurationSeconds(duration);
        window_->signInChoices().setAutomatic(automatic != 0);
        window_->StartSign();
        zembrica->records().sign().state = 1;
    }

    void tick(int times)
    {
        for (int i = 0; i < times; ++i)
            window_->OnTimeValue();
    }

    CSignData upload(std::size_t index) const
    {
        std::vector<CSignData> records;
        CSignDataMessage().GetSignInfo(uploads_.at(index), records);
        return records.size() == 1 ? records.front() : CSignData();
    }

    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::string> uploads_;
};

} // namespace

TEST_F(SignInTest, EndsAtItsDurationWithOneUploadAndIsReadyForTheNext)
{
    startSignIn(60, 1);
    tick(59);
    EXPECT_TRUE(uploads_.empty());
    EXPECT_TRUE(shownBoxes().isEmpty());
    tick(1);

    ASSERT_EQ(uploads_.size(), 1u);
    const CSignData sent = upload(0);
    EXPECT_EQ(sent.roomID(), 7);
    EXPECT_EQ(sent.number(), 3);
    EXPECT_EQ(sent.userNames(), gbk(QStringLiteral("张三(主席),李四,王五")));
    EXPECT_FALSE(sent.signTime().empty());
    EXPECT_EQ(zembrica->records().sign().record().state(), 0);

    EXPECT_EQ(zembrica->records().sign().state.load(), -1);
    EXPECT_EQ(window_->signInChoices().durationSeconds(), 60);
    EXPECT_TRUE(window_->signInChoices().isAutomatic());
    EXPECT_EQ(window_->signInChoices().elapsedSeconds(), 0);
    EXPECT_EQ(shownBoxes(), QStringList{QStringLiteral("提示|签到结束 ")});
}

TEST_F(SignInTest, WithoutLimitTheCountNeverEndsIt)
{
    startSignIn(-1, 1);
    tick(3600);
    EXPECT_TRUE(uploads_.empty());
    EXPECT_EQ(zembrica->records().sign().state.load(), 1);
    EXPECT_EQ(zembrica->records().sign().record().state(), 1);
}

TEST_F(SignInTest, ByHandListsTheChairmanAndWhoeverLogsInWhileItRuns)
{
    startSignIn(300, 0);
    EXPECT_EQ(zembrica->records().sign().record().names(), std::vector<std::string>{gbk(QStringLiteral("张三(主席)"))});
    zembrica->records().sign().changed = 0;

    char name[Wire::kNameSize] = {};
    GbkText::writeField(name, Wire::kNameSize, QStringLiteral("赵六"));
    zembrica->SetMsg(name, 1);
    zembrica->SetMsg(name, 1); // logged in twice: signed in once
    EXPECT_EQ(zembrica->records().sign().changed.load(), 1) << "the record views are not told";
    window_->CloseSignTimer();
    ASSERT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(upload(0).userNames(), gbk(QStringLiteral("张三(主席),赵六")));

    // Once it is over nobody is added.
    GbkText::writeField(name, Wire::kNameSize, QStringLiteral("孙七"));
    zembrica->SetMsg(name, 1);
    EXPECT_EQ(zembrica->records().sign().record().number(), 2);
}

TEST_F(SignInTest, ClosingTheWindowUploadsTheRunningSignInWithoutEndingIt)
{
    startSignIn(60, 1);
    tick(10);
    ModalWatcher watcher(QStringLiteral("确定"));
    window_->close();
    // The program's shutdown sequence, which follows, uploads it.
    EXPECT_TRUE(uploads_.empty());
    window_->shutdown();
    ASSERT_EQ(uploads_.size(), 1u);
    EXPECT_EQ(upload(0).number(), 3);
    EXPECT_EQ(zembrica->records().sign().record().state(), 1);
    EXPECT_TRUE(shownBoxes().isEmpty());
}

TEST_F(SignInTest, ClosingTheWindowWithoutASignInUploadsNothing)
{
    ModalWatcher watcher(QStringLiteral("确定"));
    window_->close();
    window_->shutdown();
    EXPECT_TRUE(uploads_.empty());
}

TEST_F(SignInTest, LevelBarsFollowTheMicrophoneAndTheSpeechEveryRefresh)
{
    window_->FinishSplash(); // starts the 300 ms refresh
    AudioInfo *microphone = zembrica->audioRoom().microphone() ? zembrica->audioRoom().microphone()->audioInfo() : nullptr;
    ASSERT_NE(microphone, nullptr);
    ASSERT_NE(zembrica->audioRoom().output(0), nullptr);
    // The capture device (a null sink's monitor) would keep writing its own
    // level: close the microphone's sink so only this test sets it.
    microphone->stop();
    microphone->level = 2000;
    zembrica->audioRoom().output(0)->level = 5000;
    EXPECT_TRUE(waitFor([this] { return window_->controls().microphoneLevelBar()->value() == 2000; }, 2s));
    EXPECT_TRUE(waitFor([this] { return window_->controls().speakerLevelBar()->value() == 5000; }, 2s));

    // Silence (below the bar's scale) empties a bar, a loud voice (above it) fills it.
    microphone->level = 0;
    zembrica->audioRoom().output(0)->level = 30000;
    window_->OnSoundValue();
    EXPECT_EQ(window_->controls().microphoneLevelBar()->value(), window_->controls().microphoneLevelBar()->minimum());
    EXPECT_EQ(window_->controls().speakerLevelBar()->value(), window_->controls().speakerLevelBar()->maximum());
    microphone->level = 32767;
    zembrica->audioRoom().output(0)->level = 12;
    window_->OnSoundValue();
    EXPECT_EQ(window_->controls().microphoneLevelBar()->value(), window_->controls().microphoneLevelBar()->maximum());
    EXPECT_EQ(window_->controls().speakerLevelBar()->value(), window_->controls().speakerLevelBar()->minimum());
}
