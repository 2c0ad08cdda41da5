// The file store against the simulated server: a chairman uploads files of
// several sizes (their chunks and progress), lists and downloads them
// intact, cancels an upload and a download half-way, deletes; a member is
// refused the chairman's commands; an offer reaches exactly the chosen
// participants.
#include "customevents.h"
#include "eventrecorder.h"
#include "chunkgate.h"
#include "filesharedialog.h"
#include "freeport.h"
#include "fileuserdialog.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Runs the file store through a real login, room and connection to a simulated server that keeps
// its files in a folder of the test. Each test enters through the fixture, works the dialog's
// buttons, and compares three sides: the frames the server received, the files in its store, and
// what the dialog and the local folder show. The server works in a process of its own, so nearly
// every result is waited for with a time limit. Gates, pauses between chunks and delayed answers
// fix the moment at which a transfer is cancelled or its dialog closed.
QByteArray patterned(int size)
{
    QByteArray data(size, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1. A second chunk begins with 238 at byte 100000, so lost, doubled or swapped chunks show
    // up when the content is compared.
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// True only if the file opened and took all the bytes. Empty data also passes, since 0 bytes
// written equals the size 0, and leaves an empty file.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A file that cannot be opened gives a marker text, so it is not mistaken for an empty file, which
// one of the cases really expects.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}


// Holds the server process, the recorder that stands in for the login dialog, and the main window.
// A test first puts files into the server's folder if it needs them, then calls enter(), which
// leads to the open dialog.
class FileStoreOnSimulatedServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        ASSERT_TRUE(QDir().mkpath(storeRoot()));
        ASSERT_TRUE(QDir().mkpath(localFolder()));
        Zembrica::setSingleInstancePort(freeTcpPort());
        // The recorder takes the events meant for the login dialog; enter() waits on it for the
        // end of the room list.
        zembrica->publishLoginDialog(&loginDialog_);
    }

    void TearDown() override
    {
        // The window goes first, then the recorder is withdrawn, so that zembrica holds no pointer
        // to it when the fixture's members are destroyed.
        window_.reset();
        zembrica->withdrawLoginDialog(&loginDialog_);
    }

    QString storeRoot() const { return folders_.filePath(QStringLiteral("store")); }
    // The server keeps the files of room 1 in this folder below its root. Files written here
    // before enter() appear in the first list.
    QString roomFolder() const { return storeRoot() + QStringLiteral("/room1"); }
    QString localFolder() const { return folders_.filePath(QStringLiteral("local")); }
    QString local(const QString &name) const { return localFolder() + QLatin1Char('/') + name; }

    // Logs in as name (chairman or not), enters room 1 and opens the file store.
    FileShareDialog *enter(const QString &name, bool chairman, const QStringList &extraArguments = {},
                           const QString &script = QString())
    {
        QStringList arguments{QStringLiteral("--files"), storeRoot()};
        arguments << extraArguments;
        server_.setExtraArguments(arguments);
        // Five users may log in, and the server itself puts bob, carol and dave into room 1 as
        // connections 1, 2 and 3. The test's own client comes in as one of the other two.
        if (!server_.start(QStringLiteral("user 主席甲 pw\nuser bob pw\nuser carol pw\nuser dave pw\nuser eve pw\n"
                                          "room 1 大厅\nkeepalive 0\n"
                                          "online bob 1\nonline carol 1\nonline dave 1\n"),
                           script)) {
            ADD_FAILURE() << server_.errorText().toStdString();
            return nullptr;
        }
        // The role is set in the local room state, which decides what the dialog allows, and is
        // also given to the login as text.
        zembrica->roomState().chairman = chairman ? 1 : 0;
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), name, QStringLiteral("pw"),
                                 chairman ? QStringLiteral("1") : QStringLiteral("0"));
        // The room can be chosen only after its list has arrived. A step that fails gives a null
        // dialog, which the callers check before they go on.
        if (!loginDialog_.waitForEvent(ZEvent::RoomListComplete))
            return nullptr;
        zembrica->setRoomName(QStringLiteral("大厅"));
        zembrica->sendSelRoomID(1);
        // Waits until the server has the request to enter, so the file list asked for by the
        // opening dialog comes after it.
        if (!server_.waitForFrames(Wire::EnterRoom))
            return nullptr;
        window_ = makePublishedWindow();
        window_->OpenFileShare();
        return currentDialog();
    }

    // The dialog the main window opened last, ready for the test's choices.
    FileShareDialog *currentDialog()
    {
        auto *dialog = qobject_cast<FileShareDialog *>(window_->dialogOpeners().dialog(Opener::FileShare));
        if (dialog) {
            // Removes the pause between chunks, and with it a gate set in an earlier round. A test
            // that wants to hold an upload must therefore set its gate after this call.
            zembrica->fileUpload().setChunkPause([] {});
            dialog->setSaveFileChooser([this](const QString &proposed) {
                proposals_ << proposed;
                // The prefix is read when the question comes and not when the chooser is set, so a
                // test can change it between two downloads of the same dialog.
                return local(targetPrefix_ + proposed);
            });
        }
        return dialog;
    }

    static QTableView *table(FileShareDialog *dialog) { return dialog->findChild<QTableView *>(QStringLiteral("fileShareTableView")); }
    static QString label(FileShareDialog *dialog, const char *name)
    {
        return dialog->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    // Takes any widget, as the dialog for choosing the receivers is worked with it too.
    static void press(QWidget *dialog, const char *name)
    {
        dialog->findChild<QPushButton *>(QString::fromLatin1(name))->click();
    }

    // The table's rows: name, size, time.
    static QStringList names(FileShareDialog *dialog)
    {
        QStringList result;
        const QAbstractItemModel *model = table(dialog)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->index(row, 0).data().toString();
        return result;
    }
    static QString sizeOf(FileShareDialog *dialog, const QString &name)
    {
        const QAbstractItemModel *model = table(dialog)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 1).data().toString();
        }
        return QStringLiteral("<none>");
    }
    // Sets the current row and also emits clicked, because setting the index alone does not emit
    // that signal.
    static void select(FileShareDialog *dialog, const QString &name)
    {
        QTableView *view = table(dialog);
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (view->model()->index(row, 0).data().toString() == name) {
                const QModelIndex index = view->model()->index(row, 0);
                view->setCurrentIndex(index);
                QMetaObject::invokeMethod(view, "clicked", Q_ARG(QModelIndex, index));
                return;
            }
        }
        // Records a failure without leaving the test; the steps that follow then run without the
        // wanted selection.
        ADD_FAILURE() << "no row " << name.toStdString();
    }

    // Uploads one local file and waits until the list shows it.
    void upload(FileShareDialog *dialog, const QString &path)
    {
        // Counted before the press, so that only a list request made after it ends the wait below.
        // An earlier request, such as the one from opening the dialog, does not count.
        const int requests = static_cast<int>(server_.frames(Wire::FileList).size());
        dialog->setOpenFileChooser([path] { return path; });
        press(dialog, "uploadPushButton");
        ASSERT_TRUE(waitFor([&] { return !zembrica->fileUpload().isUploading(); }, 10s));
        // The upload ends with a list request; its answer fills the table.
        ASSERT_TRUE(server_.waitForFrames(Wire::FileList, requests + 1));
        // Looks for the name only, so the file has to be new to the list; a name already shown
        // would pass before the answer came.
        ASSERT_TRUE(waitFor([&] { return names(dialog).contains(QFileInfo(path).fileName()); }, 5s));
    }

    TestFolders folders_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    std::unique_ptr<MainWindow> window_;
    // The names proposed for saving, in the order of the questions.
    QStringList proposals_;
    // Put before each proposed name, which keeps downloaded copies apart from the files uploaded
    // out of the same folder.
    QString targetPrefix_ = QStringLiteral("down-");
};

} // namespace

// The sizes lie around the chunk limit of 100000 bytes: nothing, exactly one chunk, one byte more,
// and three chunks and a byte. Each file is followed from the local folder to the store, into the
// list and back.
TEST_F(FileStoreOnSimulatedServer, ChairmanUploadsFilesInChunksAndDownloadsThemIntact)
{
    FileShareDialog *dialog = enter(QStringLiteral("主席甲"), true);
    ASSERT_NE(dialog, nullptr);
    // The number of chunks leaves out the head, which goes ahead alone even for an empty file. An
    // empty file has no chunk and so no upload progress to show.
    struct Case {
        const char *name;
        int size;
        int chunks;
        const char *lastProgress;
        const char *sizeText;
    };
    const Case cases[] = {
        {"empty.bin", 0, 0, "", "0KB"},
        {"one-chunk.bin", 100000, 1, "100.00%", "100KB"},
        {"two-chunks.bin", 100001, 2, "100.00%", "100.001KB"},
        {"会议纪要.doc", 300001, 4, "100.00%", "300.001KB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(local(name), patterned(c.size)));
        // Earlier cases have left their frames in the record; this count is the index of the head
        // of the present upload.
        const std::size_t before = server_.frames(Wire::FileUpload).size();
        upload(dialog, local(name));
        const auto frames = server_.frames(Wire::FileUpload);
        ASSERT_EQ(frames.size() - before, static_cast<std::size_t>(1 + c.chunks));
        // The head alone, then each chunk behind a head with status 1.
        EXPECT_EQ(frames[before].payload.size(), 408);
        EXPECT_EQ(GbkText::readFieldUnicode(frames[before].payload.constData(), 100), name);
        if (c.chunks > 0) {
            // Gives the size of the last chunk: 100001 leaves (100000 % 100000) + 1 = 1 byte, and
            // 100000 leaves 99999 + 1 = 100000, where a plain remainder would say 0.
            EXPECT_EQ(frames.back().payload.size(), 408 + (c.size - 1) % 100000 + 1);
        }
        EXPECT_EQ(label(dialog, "uploadLabel"), QString::fromUtf8(c.lastProgress));
        EXPECT_EQ(label(dialog, "uploadFileLabel"), name);
        EXPECT_EQ(readFile(roomFolder() + QLatin1Char('/') + name), patterned(c.size)) << "stored bytes";
        EXPECT_EQ(sizeOf(dialog, name), QString::fromUtf8(c.sizeText));
    }

    // Every file comes back byte for byte, the empty one as an empty file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        select(dialog, name);
        press(dialog, "downloadPushButton");
        EXPECT_EQ(label(dialog, "downloadFileNameLabel"), name);
        ASSERT_TRUE(waitFor([] { return !zembrica->fileDownload().isDownloading(); }, 10s));
        EXPECT_EQ(readFile(local(QStringLiteral("down-") + name)), patterned(c.size));
        // The empty file must reach 100.00% here as well, although its upload showed no progress.
        ASSERT_TRUE(waitFor([&] { return label(dialog, "downloadLabel") == QStringLiteral("100.00%"); }, 5s));
        EXPECT_TRUE(waitFor([&] {
            return window_->chat().noticeArea()->toPlainText().contains(local(QStringLiteral("down-") + name) + QStringLiteral(" 已成功下载"));
        }, 5s));
    }
    EXPECT_EQ(proposals_, (QStringList{QStringLiteral("empty.bin"), QStringLiteral("one-chunk.bin"), QStringLiteral("two-chunks.bin"),
                                       QStringLiteral("会议纪要.doc")}));
}

// Left alone, the 350000 bytes would make five frames, the head and four chunks. The cancel comes
// while the thread is held after the first chunk, so the server must get two and then the request
// to drop the file.
TEST_F(FileStoreOnSimulatedServer, UploadCancelledHalfWayLeavesNoEntry)
{
    FileShareDialog *dialog = enter(QStringLiteral("主席甲"), true);
    ASSERT_NE(dialog, nullptr);
    ChunkGate gate;
    // Set after enter(), which has put an empty pause in place.
    zembrica->fileUpload().setChunkPause([&gate] { gate.pass(); });
    ASSERT_TRUE(writeFile(local(QStringLiteral("big.bin")), patterned(350000)));
    dialog->setOpenFileChooser([this] { return local(QStringLiteral("big.bin")); });
    press(dialog, "uploadPushButton");
    ASSERT_TRUE(waitFor([&] { return gate.passed() == 1; }, 5s));
    // The server must have begun the file before the cancel; otherwise its absence at the end
    // would not show that it was removed.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(roomFolder() + QStringLiteral("/big.bin")); }, 5s));
    // A second upload while one runs does nothing.
    press(dialog, "uploadPushButton");
    // Pressed while the upload is still held, so the cancel is already known when the gate lets
    // the thread go on to its second chunk.
    press(dialog, "cancelUploadPushButton");
    gate.open();
    ASSERT_TRUE(server_.waitForFrames(Wire::FileFinishOrDelete, 1));
    ASSERT_TRUE(waitFor([&] { return label(dialog, "uploadLabel").isEmpty() && label(dialog, "uploadFileLabel").isEmpty(); }, 5s));
    EXPECT_EQ(server_.frames(Wire::FileUpload).size(), 2u) << "the head and the first chunk only";
    EXPECT_EQ(GbkText::readFieldUnicode(server_.frames(Wire::FileFinishOrDelete).front().payload.constData(), 100),
              QStringLiteral("big.bin"));
    // The server removed what it had, and the list is asked for again.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(roomFolder() + QStringLiteral("/big.bin")); }, 5s));
    // The first list request came from opening the dialog, the second from the end of the
    // cancelled upload.
    ASSERT_TRUE(server_.waitForFrames(Wire::FileList, 2));
    EXPECT_FALSE(zembrica->fileUpload().isUploading());
    EXPECT_TRUE(names(dialog).isEmpty());
}

// The first chunk is 100000 of 250000 bytes, which is 40.00%, and the next would come a minute
// later. The download therefore stands still there while the test cancels it, in the first dialog
// or in one opened later.
TEST_F(FileStoreOnSimulatedServer, DownloadCancelledHalfWayByItsButtonLeavesNoPartialFile)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/slow.bin"), patterned(250000)));
    // The server waits a minute between chunks: the cancel comes in between.
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false, {QStringLiteral("--download-pause"), QStringLiteral("60000")});
    ASSERT_NE(dialog, nullptr);
    // "取消下载" in the dialog that started the download, or in the next one
    // after Escape ended that (the download went on meanwhile).
    enum class Where { SameDialog, NextAfterEscape };
    struct Case {
        const char *name;
        Where where;
    };
    const Case cases[] = {{"same dialog", Where::SameDialog}, {"next dialog", Where::NextAfterEscape}};
    // The number of cancel frames the server should have by now; the record runs on through both
    // rounds.
    std::size_t cancels = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([&] { return names(dialog) == QStringList{QStringLiteral("slow.bin")}; }, 5s));
        select(dialog, QStringLiteral("slow.bin"));
        // Taken before the two presses, so that exactly one more request is expected from them.
        const std::size_t requests = server_.frames(Wire::FileDownload).size();
        press(dialog, "downloadPushButton");
        ASSERT_TRUE(waitFor([&] { return label(dialog, "downloadLabel") == QStringLiteral("40.00%"); }, 5s));
        // "下载" while a download is awaited does nothing.
        press(dialog, "downloadPushButton");
        ASSERT_TRUE(server_.waitForFrames(Wire::FileDownload, static_cast<int>(requests + 1)));
        EXPECT_EQ(server_.frames(Wire::FileDownload).size(), requests + 1);

        if (c.where == Where::NextAfterEscape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            EXPECT_FALSE(zembrica->dialogReceivers().fileShareDialog.exists());
            EXPECT_TRUE(zembrica->fileDownload().isDownloading()) << "closing is no cancel";
            // Escape must not have sent a cancel, so the count is still that of the rounds before.
            EXPECT_EQ(server_.frames(Wire::FileCancel).size(), cancels);
            window_->OpenFileShare();
            dialog = currentDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(label(dialog, "downloadFileNameLabel"), QStringLiteral("slow.bin"));
            EXPECT_EQ(label(dialog, "downloadLabel"), QStringLiteral("40.00%"));
        }
        // The labels, the partial file and the download state are cleared on this side; only the
        // arrival of the cancel frame is waited for.
        press(dialog, "cancelDowloadPushButton");
        EXPECT_TRUE(label(dialog, "downloadLabel").isEmpty());
        EXPECT_TRUE(label(dialog, "downloadFileNameLabel").isEmpty());
        ASSERT_TRUE(server_.waitForFrames(Wire::FileCancel, static_cast<int>(++cancels)));
        // The cancel names no file: its whole record is zero.
        EXPECT_EQ(server_.frames(Wire::FileCancel).back().payload, QByteArray(408, '\0'));
        EXPECT_FALSE(QFile::exists(local(QStringLiteral("down-slow.bin"))));
        EXPECT_FALSE(zembrica->fileDownload().isDownloading());

        // The next dialog's "下载" is not held back by the cancelled download.
        window_->OpenFileShare();
        dialog = currentDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // A last download has to reach its first chunk again, which shows that the server has ended
    // the cancelled one as well and is not still waiting out its minute.
    ASSERT_TRUE(waitFor([&] { return names(dialog) == QStringList{QStringLiteral("slow.bin")}; }, 5s));
    select(dialog, QStringLiteral("slow.bin"));
    press(dialog, "downloadPushButton");
    EXPECT_TRUE(waitFor([&] { return label(dialog, "downloadLabel") == QStringLiteral("40.00%"); }, 5s));
}

// The 500000 bytes make five chunks with 100 ms between them, so the dialog closes with most of
// the file still to come. The rest must be written without any dialog, and the notice of success
// must still reach the main window.
TEST_F(FileStoreOnSimulatedServer, DownloadGoesOnToItsEndWhenItsDialogCloses)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    const QByteArray data = patterned(500000);
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/report.bin"), data));
    // A chunk every 100 ms: the dialog closes after the first.
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false, {QStringLiteral("--download-pause"), QStringLiteral("100")});
    ASSERT_NE(dialog, nullptr);
    enum class End { CloseButton, Escape };
    struct Case {
        const char *name;
        End end;
    };
    const Case cases[] = {{"close button", End::CloseButton}, {"Escape", End::Escape}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Each round has a target of its own, so the complete file of the first cannot pass for
        // the result of the second.
        const QString target = local(QStringLiteral("closed-%1-report.bin").arg(round));
        // Takes the place of the fixture's chooser for this dialog; the proposed name and the
        // prefix play no part.
        dialog->setSaveFileChooser([target](const QString &) { return target; });
        ASSERT_TRUE(waitFor([&] { return names(dialog) == QStringList{QStringLiteral("report.bin")}; }, 5s));
        select(dialog, QStringLiteral("report.bin"));
        press(dialog, "downloadPushButton");
        // Any progress text means that the first chunk has been taken.
        ASSERT_TRUE(waitFor([&] { return !label(dialog, "downloadLabel").isEmpty(); }, 5s));
        if (c.end == End::CloseButton)
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(zembrica->dialogReceivers().fileShareDialog.exists());

        ASSERT_TRUE(waitFor([] { return !zembrica->fileDownload().isDownloading(); }, 20s));
        EXPECT_EQ(readFile(target), data) << "the whole file arrived";
        EXPECT_TRUE(server_.frames(Wire::FileCancel).empty()) << "nothing was called off";
        EXPECT_TRUE(waitFor([&] {
            return window_->chat().noticeArea()->toPlainText().contains(target + QStringLiteral(" 已成功下载"));
        }, 5s));

        // Opened in the last round as well: a new dialog must still be available after a download
        // that ended without one.
        window_->OpenFileShare();
        dialog = currentDialog();
        ASSERT_NE(dialog, nullptr);
    }
}

// At one chunk every 100 ms the 15 chunks of big.bin need about 1.5 s, less than the 2 s the
// cancel is held back. The server thus goes on sending the old file after the client has asked for
// the next.
TEST_F(FileStoreOnSimulatedServer, DataOfAnAbandonedDownloadNeverReachTheNextOne)
{
    // The server sends a chunk every 100 ms and takes a cancel only 2 s
    // after it came: the abandoned download's chunks keep arriving while
    // the next download has begun.
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    const QByteArray big = patterned(1500000);
    const QByteArray other = patterned(250001);
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/big.bin"), big));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/other.bin"), other));
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false, {QStringLiteral("--download-pause"), QStringLiteral("100")},
                                    QStringLiteral("on type 54 delay 2000\n"));
    ASSERT_NE(dialog, nullptr);
    window_->setDownloadFileChooser([this](const QString &proposed) { return local(targetPrefix_ + proposed); });

    struct Case {
        const char *label;
        const char *next;
    };
    // In the first case the same file is asked for again, so name and size cannot tell old chunks
    // from new ones. In the second a smaller file follows, and the old chunks belong to another
    // name.
    const Case cases[] = {{"cancel-same-", "big.bin"}, {"cancel-other-", "other.bin"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(waitFor([&] { return names(dialog).size() == 2; }, 10s));
        targetPrefix_ = QStringLiteral("first-");
        select(dialog, QStringLiteral("big.bin"));
        press(dialog, "downloadPushButton");
        // The first chunk is in; the rest are still to come.
        ASSERT_TRUE(waitFor([&] { return !label(dialog, "downloadLabel").isEmpty(); }, 5s));

        const QString next = QString::fromUtf8(c.next);
        // Changed before the next press, as the chooser puts the prefix of that moment before the
        // name.
        targetPrefix_ = QString::fromUtf8(c.label);
        const QString target = local(targetPrefix_ + next);
        press(dialog, "cancelDowloadPushButton");
        // Checked at once: the cancel removes the partial file without waiting for the server,
        // which takes notice of it only later.
        EXPECT_FALSE(QFile::exists(local(QStringLiteral("first-big.bin"))));
        select(dialog, next);
        press(dialog, "downloadPushButton");
        ASSERT_TRUE(waitFor([] { return !zembrica->fileDownload().isDownloading(); }, 20s));
        // Both files begin with the same pattern, so a stray chunk shows by standing at the wrong
        // place or by making the file too long.
        EXPECT_EQ(readFile(target), next == QStringLiteral("big.bin") ? big : other);
        EXPECT_TRUE(waitFor([&] { return label(dialog, "downloadLabel") == QStringLiteral("100.00%"); }, 5s));
    }
}

// The question is answered with no and then with yes. The first answer must send nothing; the
// second must remove the selected b.txt and leave a.txt, in the list and in the store.
TEST_F(FileStoreOnSimulatedServer, ChairmanDeletesTheFileTheQuestionNames)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/b.txt"), "b"));
    FileShareDialog *dialog = enter(QStringLiteral("主席甲"), true);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return names(dialog).size() == 2; }, 5s));
    select(dialog, QStringLiteral("b.txt"));
    {
        // Lives only in this block, so it is gone before the watcher that answers yes is made.
        ModalWatcher watcher(QStringLiteral("取消"));
        press(dialog, "deletePushButton");
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否删除该文件")});
    }
    EXPECT_TRUE(server_.frames(Wire::FileFinishOrDelete).empty());
    ModalWatcher watcher(QStringLiteral("确定"));
    press(dialog, "deletePushButton");
    // The table changes only through a new list from the server, so by then the deletion has been
    // carried out there.
    ASSERT_TRUE(waitFor([&] { return names(dialog) == QStringList{QStringLiteral("a.txt")}; }, 5s));
    EXPECT_FALSE(QFile::exists(roomFolder() + QStringLiteral("/b.txt")));
    EXPECT_TRUE(QFile::exists(roomFolder() + QStringLiteral("/a.txt")));
}

// Tests the rule twice: the dialog refuses a member by a message, and the server keeps the file
// when the delete request is sent past the dialog's check.
TEST_F(FileStoreOnSimulatedServer, MemberIsRefusedTheChairmansCommandsAndTheServerAgrees)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/keep.txt"), "keep"));
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return names(dialog).size() == 1; }, 5s));
    ModalWatcher watcher;
    press(dialog, "uploadPushButton");
    select(dialog, QStringLiteral("keep.txt"));
    press(dialog, "deletePushButton");
    EXPECT_EQ(watcher.texts(), (QStringList{QStringLiteral("主席才具有上传权限"), QStringLiteral("主席才具有删除权限")}));

    // A member's client that sends a delete anyway is not obeyed.
    CFileShareDataPacketHead head;
    GbkText::writeField(head.fileName, 99, QStringLiteral("keep.txt"));
    // Sends the record directly, without the question and the check of the role that the delete
    // button goes through.
    dialog->SendDataType(reinterpret_cast<const char *>(&head), sizeof(head), Wire::FileFinishOrDelete);
    ASSERT_TRUE(server_.waitForFrames(Wire::FileFinishOrDelete, 1));
    // This list request goes out behind the delete on the same connection. Once the server has it,
    // the delete has arrived too, and the file can be looked for.
    dialog->ReFlesh();
    ASSERT_TRUE(server_.waitForFrames(Wire::FileList, 2));
    EXPECT_TRUE(QFile::exists(roomFolder() + QStringLiteral("/keep.txt")));
}

// Follows an offer from the choice of receivers to the delivery: the list of users is asked for,
// two of them are ticked, one document naming both goes to the server, and the server passes a
// notice to each of the two.
TEST_F(FileStoreOnSimulatedServer, OfferReachesExactlyTheChosenParticipants)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/议程.pdf"), "pdf"));
    FileShareDialog *dialog = enter(QStringLiteral("主席甲"), true);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return names(dialog).size() == 1; }, 5s));
    select(dialog, QStringLiteral("议程.pdf"));
    press(dialog, "send_pushButton");
    FileUserDialog *offer = dialog->fileUserDialog();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->windowTitle(), QStringLiteral("指定用户接收文件"));
    ASSERT_TRUE(server_.waitForFrames(Wire::AdminUserList, 1));
    EXPECT_EQ(server_.frames(Wire::AdminUserList).front().totalLength, 9);
    auto *users = qobject_cast<QStandardItemModel *>(offer->userList()->model());
    // The model is fetched anew on every try, so one that is set only when the answer comes is
    // found. The five rows are the configured users, including eve, who is not in the room.
    ASSERT_TRUE(waitFor([&] {
        users = qobject_cast<QStandardItemModel *>(offer->userList()->model());
        return users && users->rowCount() == 5;
    }, 5s));
    EXPECT_EQ(users->item(0)->text(), QStringLiteral("主席甲")) << "the sender is listed too";

    // "全选" then unticking it clears every row; then bob and dave by hand.
    QCheckBox *all = offer->findChild<QCheckBox *>(QStringLiteral("checkBox"));
    // Ticking the box must reach each row and unticking it must clear them again, which also gives
    // a known start for the choice by hand.
    all->click();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(users->item(row)->checkState(), Qt::Checked);
    all->click();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(users->item(row)->checkState(), Qt::Unchecked);
    // Rows follow the order of the configuration, so 1 is bob and 3 is dave; carol between them
    // stays unticked.
    users->item(1)->setCheckState(Qt::Checked);
    users->item(3)->setCheckState(Qt::Checked);

    ModalWatcher watcher(QStringLiteral("确定"));
    press(offer, "addpushButton");
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否给勾选的用户发送文件")});
    ASSERT_TRUE(server_.waitForFrames(Wire::FileOffer, 1));
    const QString document = GbkText::toUnicode(server_.frames(Wire::FileOffer).front().payload);
    // One entry for each receiver, in the order of the rows: bob before dave.
    EXPECT_EQ(document.count(QStringLiteral("<FileDownloadMessage")), 2) << document.toStdString();
    EXPECT_TRUE(document.indexOf(QStringLiteral("userName=\"bob\"")) < document.indexOf(QStringLiteral("userName=\"dave\"")));
    EXPECT_FALSE(offer->isVisible());
    EXPECT_TRUE(waitFor([&] {
        return window_->chat().noticeArea()->toPlainText().contains(QStringLiteral("主席甲 对 bob dave 发送了:议程.pdf"));
    }, 5s));

    // The notice 71 reaches bob and dave, not carol.
    ASSERT_TRUE(waitFor([&] { return server_.delivered(Wire::FileOffer).size() == 2; }, 5s));
    std::vector<int> receivers;
    for (const McuSimProcess::Frame &frame : server_.delivered(Wire::FileOffer)) {
        receivers.push_back(frame.connection);
        ASSERT_EQ(frame.payload.size(), 480);
        // In the notice the file name begins after one leading byte, unlike the records of the
        // file store, where it stands at the start.
        EXPECT_EQ(GbkText::readFieldUnicode(frame.payload.constData() + 1, 100), QStringLiteral("议程.pdf"));
    }
    // The participants are numbered in the order of the configuration: bob 1, carol 2, dave 3.
    std::sort(receivers.begin(), receivers.end());
    EXPECT_EQ(receivers, (std::vector<int>{1, 3}));
}

// Covers the two ways a member gets a file: by choosing it in the dialog, here 123457 bytes in two
// chunks, and by accepting an offer the server sends unasked.
TEST_F(FileStoreOnSimulatedServer, MemberDownloadsTheSameBytesAndAnOfferIsAskedAboutAndDownloaded)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    const QByteArray report = patterned(123457);
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/报告.pdf"), report));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/议程.txt"), "agenda"));
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return names(dialog).size() == 2; }, 5s));
    select(dialog, QStringLiteral("报告.pdf"));
    press(dialog, "downloadPushButton");
    ASSERT_TRUE(waitFor([&] { return label(dialog, "downloadLabel") == QStringLiteral("100.00%"); }, 10s));
    EXPECT_EQ(readFile(local(QStringLiteral("down-报告.pdf"))), report);

    // The server offers a file (71): the member is asked, picks a place,
    // and the file comes into the file store dialog.
    window_->setDownloadFileChooser([this](const QString &proposed) {
        // An offer asks through the main window's chooser and not through the dialog's, so its
        // target carries a different prefix.
        proposals_ << proposed;
        return local(QStringLiteral("offered-") + proposed);
    });
    ModalWatcher watcher(QStringLiteral("确定"));
    CFileDataPacketHead notice;
    GbkText::writeField(notice.fileName, 99, QStringLiteral("议程.txt"));
    server_.sendFrame(Wire::FileOffer, QByteArray(reinterpret_cast<const char *>(&notice), sizeof(notice)));
    // Existence alone is not enough, since a download in progress already has its partial file;
    // the transfer must have ended too.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(local(QStringLiteral("offered-议程.txt")))
                                     && !zembrica->fileDownload().isDownloading(); }, 10s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("有文件需要下载，请问是否需要下载？")});
    EXPECT_EQ(readFile(local(QStringLiteral("offered-议程.txt"))), QByteArray("agenda"));
    // Although it was started by the offer, the download is shown in the open file store dialog.
    EXPECT_EQ(label(dialog, "downloadFileNameLabel"), QStringLiteral("议程.txt"));
}

// In each round the upload is held after its first chunk, the dialog is closed, and only then are
// the other nine chunks let go. The stored file, the frame count and the notice must be those of
// an undisturbed upload.
TEST_F(FileStoreOnSimulatedServer, UploadGoesOnToItsEndWhenItsDialogCloses)
{
    FileShareDialog *dialog = enter(QStringLiteral("主席甲"), true);
    ASSERT_NE(dialog, nullptr);
    const QByteArray data = patterned(1000000);
    enum class End { CloseButton, Escape };
    struct Case {
        const char *name;
        End end;
    };
    const Case cases[] = {{"close-button.bin", End::CloseButton}, {"escape.bin", End::Escape}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(local(name), data));
        const std::size_t uploadsBefore = server_.frames(Wire::FileUpload).size();
        // Held after the first chunk (never longer than a minute, should
        // something wait for the upload).
        ChunkGate gate;
        // The gate also lets go after this time. Should closing wait for the upload, the test
        // thread could never reach gate.open(); with the limit it comes back and the time check
        // below reports it.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        zembrica->fileUpload().setChunkPause(
            [&gate, deadline] { gate.pass([deadline] { return std::chrono::steady_clock::now() > deadline; }); });
        dialog->setOpenFileChooser([this, name] { return local(name); });
        press(dialog, "uploadPushButton");
        ASSERT_TRUE(waitFor([&] { return gate.passed() == 1; }, 5s));

        const auto closing = std::chrono::steady_clock::now();
        if (c.end == End::CloseButton)
            dialog->close();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // The upload cannot finish while the gate is shut, so a quick return shows that closing
        // did not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s) << "closing waited for the upload";
        EXPECT_FALSE(zembrica->dialogReceivers().fileShareDialog.exists());
        EXPECT_TRUE(zembrica->fileUpload().isUploading());
        gate.open();
        ASSERT_TRUE(waitFor([] { return !zembrica->fileUpload().isUploading(); }, 10s));
        // The end of sending does not mean that the server has written the last chunk, so the
        // stored content is compared until it matches.
        EXPECT_TRUE(waitFor([&] { return readFile(roomFolder() + QLatin1Char('/') + name) == data; }, 5s))
            << "the whole file is stored";
        EXPECT_EQ(server_.frames(Wire::FileUpload).size() - uploadsBefore, 11u) << "the head and ten chunks";
        EXPECT_TRUE(server_.frames(Wire::FileFinishOrDelete).empty()) << "nothing was called off";
        EXPECT_TRUE(waitFor([&] {
            return window_->chat().noticeArea()->toPlainText().contains(name + QStringLiteral(" 已成功上传"));
        }, 5s));

        window_->OpenFileShare();
        // Also replaces the chunk pause, which refers to this round's gate, before the gate goes
        // out of scope.
        dialog = currentDialog();
        ASSERT_NE(dialog, nullptr);
        // The dialog that followed the upload asks for its own list, and the new file must be in
        // it.
        EXPECT_TRUE(waitFor([&] { return names(dialog).contains(name); }, 5s));
    }
}

// The first offer is declined and the second accepted. The second must bring its own question and
// its own download, and nothing of the first file may be asked for or saved.
TEST_F(FileStoreOnSimulatedServer, ADeclinedOfferDoesNotHoldTheNextOneBack)
{
    ASSERT_TRUE(QDir().mkpath(roomFolder()));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/议程.txt"), "agenda"));
    ASSERT_TRUE(writeFile(roomFolder() + QStringLiteral("/纪要.txt"), "minutes"));
    FileShareDialog *dialog = enter(QStringLiteral("eve"), false);
    ASSERT_NE(dialog, nullptr);
    window_->setDownloadFileChooser([this](const QString &proposed) { return local(QStringLiteral("offered-") + proposed); });
    // Sends the notice as the server would pass on a chairman's offer, with only the file name
    // filled in.
    const auto offerFromServer = [this](const QString &name) {
        CFileDataPacketHead notice;
        GbkText::writeField(notice.fileName, 99, name);
        server_.sendFrame(Wire::FileOffer, QByteArray(reinterpret_cast<const char *>(&notice), sizeof(notice)));
    };

    ModalWatcher watcher(QStringLiteral("取消"));
    offerFromServer(QStringLiteral("议程.txt"));
    ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 1; }, 5s));
    // Switched only after the first question has been recorded, so the refusal goes to the first
    // offer and the consent to the second.
    watcher.setButtonText(QStringLiteral("确定"));
    offerFromServer(QStringLiteral("纪要.txt"));
    // Compares the content and not just the existence: until the file is complete, the marker for
    // a missing file or a part of the text is read, and the wait goes on.
    ASSERT_TRUE(waitFor([&] { return readFile(local(QStringLiteral("offered-纪要.txt"))) == "minutes"; }, 10s));
    EXPECT_EQ(watcher.texts(), (QStringList{QStringLiteral("有文件需要下载，请问是否需要下载？"),
                                            QStringLiteral("有文件需要下载，请问是否需要下载？")}));
    // Both questions have the same text; the file name stands in the details and shows which offer
    // was asked about.
    EXPECT_EQ(watcher.details(), (QStringList{QStringLiteral("议程.txt"), QStringLiteral("纪要.txt")}));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("offered-议程.txt"))));
    // A single request in the whole test, for the accepted file: declining sends no download
    // request.
    ASSERT_EQ(server_.frames(Wire::FileDownload).size(), 1u);
    EXPECT_EQ(GbkText::readFieldUnicode(server_.frames(Wire::FileDownload).front().payload.constData(), 100),
              QStringLiteral("纪要.txt"));
}
