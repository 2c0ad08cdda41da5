// The own-password change: request document, answers, late answers.
#include "loginpwsettingdialog.h"
#include "modalwatcher.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The payload is what follows the nine header bytes of a frame, so an expected payload is written
// without them.
struct SentFrame {
    int type;
    QByteArray payload;
};

class PasswordDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sender stands in for the connection and returns the full size, which reports the
        // whole frame as sent. It captures this fixture, so it must be taken out again before the
        // fixture goes.
        zembrica->setFrameSender([this](const char *data, int size) {
            // Byte 8 holds the message type. Without the unsigned cast a type above 127 would turn
            // negative where char is signed and match no Wire constant.
            sent.push_back({static_cast<unsigned char>(data[8]), QByteArray(data + 9, size - 9)});
            return size;
        });
        zembrica->publishMainWindow(&window);
        dialog = new LoginPWSettingDialog(LoginPasswordSession::of(*zembrica));
        // Registering the dialog as receiver is what lets the tests hand it an answer through
        // post(), with no frame to decode.
        zembrica->dialogReceivers().passwordDialog.set(dialog);
        dialog->show();
    }

    void TearDown() override
    {
        // The dialog goes first, while the window and the sender it may use are still in place.
        delete dialog;
        zembrica->withdrawMainWindow(&window);
        zembrica->setFrameSender(nullptr);
    }

    void type(const QString &oldPassword, const QString &newPassword, const QString &confirmation)
    {
        dialog->findChild<QLineEdit *>(QStringLiteral("oldPWLineEdit"))->setText(oldPassword);
        dialog->findChild<QLineEdit *>(QStringLiteral("newPWLineEdit"))->setText(newPassword);
        dialog->findChild<QLineEdit *>(QStringLiteral("newPW1LineEdit"))->setText(confirmation);
    }

    void click(const char *button) { dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click(); }

    StubSessionWindow window;
    LoginPWSettingDialog *dialog = nullptr;
    std::vector<SentFrame> sent;
};

TEST_F(PasswordDialogTest, ConfirmationDifferingInCaseIsRefusedAndNothingSent)
{
    ModalWatcher watcher;
    // The two entries differ in the first letter alone, S against s, so a comparison that ignored
    // case would let the change through.
    type(QStringLiteral("old"), QStringLiteral("Secret"), QStringLiteral("secret"));
    click("alterPushButton");
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), QStringLiteral("确认密码和修改的密码不一致 "));
    EXPECT_TRUE(sent.empty());
}

TEST_F(PasswordDialogTest, ChangeGoesOutAsUtf8AndSuccessAsksForTheUserListOnce)
{
    zembrica->setLoginPassword(QStringLiteral("旧密码"));
    type(QStringLiteral("旧密码"), QStringLiteral("新密码"), QStringLiteral("新密码"));
    click("alterPushButton");
    // A fatal check, because the lines below read sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Wire::LoginPassword);
    EXPECT_TRUE(sent[0].payload.contains(QStringLiteral("新密码").toUtf8()));
    // Both passwords are searched for anywhere in the payload, so their encoding is fixed here but
    // not their offsets.
    EXPECT_TRUE(sent[0].payload.contains(QStringLiteral("旧密码").toUtf8()));

    ModalWatcher watcher;
    ASSERT_TRUE(zembrica->dialogReceivers().passwordDialog.post(ZEvent::PasswordChanged));
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), QStringLiteral("修改密码成功 "));
    // One frame for the change and one for the list make two; asking for the list twice would give
    // three.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, Wire::AdminUserList);
    EXPECT_EQ(sent[1].payload, QByteArray(1, '\0'));
    // A reconnection logs in with the new password.
    EXPECT_EQ(zembrica->loginPassword(), QStringLiteral("新密码"));
}

TEST_F(PasswordDialogTest, RefusalIsShownAndThePasswordKept)
{
    // The session's password differs from both typed texts, so storing either "wrong" or "n" after
    // the refusal would show up in the last check.
    zembrica->setLoginPassword(QStringLiteral("old"));
    type(QStringLiteral("wrong"), QStringLiteral("n"), QStringLiteral("n"));
    click("alterPushButton");
    ModalWatcher watcher;
    ASSERT_TRUE(zembrica->dialogReceivers().passwordDialog.post(ZEvent::PasswordRefused));
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), QStringLiteral("修改密码错误 "));
    EXPECT_EQ(zembrica->loginPassword(), QStringLiteral("old"));
}

TEST_F(PasswordDialogTest, AfterCancelALateAnswerIsNotDelivered)
{
    click("canclePushButton");
    // The dialog object lives until TearDown, so the false result comes from the receiver having
    // let go of it on cancel, not from its deletion.
    EXPECT_FALSE(zembrica->dialogReceivers().passwordDialog.post(ZEvent::PasswordChanged));
}

} // namespace
