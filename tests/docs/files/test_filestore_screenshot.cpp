// A picture of the file store dialog over the meeting window, with a list,
// an upload under way and a download, on an X server of the test's own with
// a 1366x768 desktop. Written into the test's working folder; skipped where
// Xvfb is not installed.
#include "filesharedialog.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "privatexserver.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const PrivateXServer xserver({"1366x768x24"});

void dispatch(int type, const QString &name, std::int32_t size, std::int32_t status, const QString &time = {})
{
    CFileShareDataPacketHead head;
    GbkText::writeField(head.fileName, 99, name);
    GbkText::writeField(head.text2, 99, time);
    head.fileSize = size;
    head.status = status;
    zembrica->DealTCPData(reinterpret_cast<char *>(&head), sizeof(head), static_cast<char>(type));
}

} // namespace

TEST(FileStoreScreenshot, DialogWithItsListAndProgress)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    TestFolders folder;
    SentFrames sent;
    zembrica->setRoomName(QStringLiteral("第一会议室"));
    zembrica->setOwnName(QStringLiteral("张三"));
    std::unique_ptr<MainWindow> window = makePublishedWindow();
    window->FinishSplash();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->OpenFileShare();
    auto *dialog = qobject_cast<FileShareDialog *>(window->dialogOpeners().dialog(Opener::FileShare));
    ASSERT_NE(dialog, nullptr);

    dispatch(Wire::FileList, {}, 0, 0);
    dispatch(Wire::FileList, QStringLiteral("会议议程.docx"), 48213, 1, QStringLiteral("2026-12-17 09:12:40"));
    dispatch(Wire::FileList, QStringLiteral("季度报告.pdf"), 1234567, 1, QStringLiteral("2026-12-17 09:30:05"));
    dispatch(Wire::FileList, QStringLiteral("现场照片.jpg"), 356000, 1, QStringLiteral("2026-12-17 10:01:17"));
    dispatch(Wire::FileList, {}, 0, 2);
    auto *table = dialog->findChild<QTableView *>(QStringLiteral("fileShareTableView"));
    ASSERT_TRUE(waitFor([table] { return table->model()->rowCount() == 3; }, 3s));
    table->selectRow(1);
    dialog->findChild<QLabel *>(QStringLiteral("uploadLabel"))->setText(QStringLiteral("66.67%"));
    dialog->findChild<QLabel *>(QStringLiteral("uploadFileLabel"))->setText(QStringLiteral("现场照片.jpg"));
    dialog->SetDownloadFileName(QStringLiteral("季度报告.pdf"));
    dialog->findChild<QLabel *>(QStringLiteral("downloadLabel"))->setText(QStringLiteral("40.50%"));

    ASSERT_TRUE(waitFor([dialog] { return dialog->isVisible(); }, 5s));
    const QRect frame = dialog->frameGeometry();
    EXPECT_LE(frame.width(), 1366);
    EXPECT_LE(frame.height(), 768);
    // The dialog as the X server's window shows it, drawn by the widgets.
    const QPixmap picture = dialog->grab();
    EXPECT_EQ(picture.size(), QSize(553, 391));
    EXPECT_TRUE(picture.save(QStringLiteral("file_store_dialog.png")));
    window->shutdown();
}
