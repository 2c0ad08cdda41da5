// The file store dialog on its own, with the server's answers handed to the
// dispatcher: the size texts, names proposed for saving, the raw bytes of a
// name sent back, the selection across refreshes, the refusals, the 2 GiB
// limit and the end of a download.
#include "chunkgate.h"
#include "filesharedialog.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Checks how a FileShareDialog opened by a real main window behaves when no server is connected.
// Incoming traffic is built here as 408-byte records with optional file bytes behind them and
// handed to zembrica as if it had just been received; outgoing frames are read back from
// SentFrames. Uploads and downloads belong to the shared zembrica object and not to a dialog,
// which is why several tests close or replace the dialog and then look at the transfer. List rows
// and label texts are waited for, while the state of a download is read straight after the record
// that changes it. Upload tests hold the sending with a ChunkGate and must open it before they
// wait for the end.
QByteArray head(const QByteArray &gbkName, std::int32_t size, std::int32_t status, const QByteArray &data = {})
{
    CFileShareDataPacketHead record;
    // The name is stored as raw bytes and not converted from Unicode, so a test can announce a
    // name that is not valid GBK.
    GbkText::writeFieldBytes(record.fileName, 99, gbkName);
    GbkText::writeField(record.text2, 99, QStringLiteral("2026-12-17 10:00:00"));
    record.fileSize = size;
    record.status = status;
    // The record is copied as it lies in memory and the file bytes follow it directly, so a chunk
    // of 5 bytes makes a payload of 413.
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof(record)) + data;
}

// True only if the file opened and took the full size. The QFile closes on return, so the bytes
// are on disk before an upload opens the path.
bool writeBytes(const QString &path, int size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Takes the payload by value because DealTCPData wants a pointer to writable bytes; data() gives
// it this function's own copy, and the caller's array stays as it was.
void dispatch(int type, QByteArray payload)
{
    zembrica->DealTCPData(payload.data(), payload.size(), static_cast<char>(type));
}

// One file as the server announces it; the name is kept in raw GBK bytes so that it can be
// compared with what the dialog sends back.
struct Listed {
    QByteArray gbkName;
    std::int32_t size;
};

// Sends a whole list: a record with status 0 opens it, one with status 1 follows for each file,
// and status 2 closes it. Two files therefore make four records. A new list replaces the rows of
// the one before, and the table may follow later, so callers wait for it.
void serverLists(const std::vector<Listed> &files)
{
    dispatch(Wire::FileList, head({}, 0, 0));
    for (const Listed &file : files)
        dispatch(Wire::FileList, head(file.gbkName, file.size, 1));
    dispatch(Wire::FileList, head({}, 0, 2));
}

// Gives each test its own folder, frame record, main window and open dialog. The helpers work on
// dialog_, so a test that opens another dialog has to point dialog_ at it before using them again.
class FileShareDialogTest : public ::testing::Test
{
protected:
    // Enters as chairman, since uploading and deleting are refused to members, and opens the
    // dialog the way the main window does. A failed assertion here keeps the test body from
    // running.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().chairman = 1;
        window_ = makePublishedWindow();
        window_->OpenFileShare();
        dialog_ = qobject_cast<FileShareDialog *>(window_->dialogOpeners().dialog(Opener::FileShare));
        ASSERT_NE(dialog_, nullptr);
        // Replaces the save question: the proposed name is recorded first, then answered with a
        // path in the test's folder. An empty proposal gets an empty answer, because filePath
        // would otherwise give the folder itself.
        dialog_->setSaveFileChooser([this](const QString &proposed) {
            proposals_ << proposed;
            return proposed.isEmpty() ? QString() : folder_.filePath(proposed);
        });
    }

    // The window goes while the folder and the frame record still exist. A test may already have
    // reset it; a second reset does nothing.
    void TearDown() override { window_.reset(); }

    // Widgets are found by object name, and the helpers use the result unchecked. The names must
    // match the dialog's exactly, including the spelling of cancelDowloadPushButton.
    QTableView *table() const { return dialog_->findChild<QTableView *>(QStringLiteral("fileShareTableView")); }
    QString cell(int row, int column) const { return table()->model()->index(row, column).data().toString(); }
    QString label(const char *name) const { return dialog_->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    void press(const char *name) { dialog_->findChild<QPushButton *>(QString::fromLatin1(name))->click(); }
    void clickRow(int row)
    {
        const QModelIndex index = table()->model()->index(row, 0);
        // Emits the view's clicked signal by its name, without a mouse event. Slots connected to
        // it run, but the view's own current index does not move.
        QMetaObject::invokeMethod(table(), "clicked", Q_ARG(QModelIndex, index));
    }
    // Looks at the number of rows only. A refresh that keeps the count passes at once, so a test
    // that needs to see such a change must wait for a cell's text.
    bool listShows(int rows)
    {
        return waitFor([&] { return table()->model()->rowCount() == rows; }, 3s);
    }
    // The file names of the requests of one type, raw.
    std::vector<QByteArray> requested(int type) const
    {
        std::vector<QByteArray> names;
        // The frames are taken in sending order, and the name is read from the first 100 bytes of
        // the payload; the room name field begins right after them.
        for (const SentFrames::Frame &frame : sent_.ofType(type))
            names.push_back(GbkText::readField(frame.payload.constData(), 100));
        return names;
    }

    TestFolders folder_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
    // Not owned here: its parent is the window, so the pointer must not be used once window_ has
    // been reset.
    FileShareDialog *dialog_ = nullptr;
    QStringList proposals_;
};

} // namespace

// The room name has five characters of two GBK bytes each, so bytes 100 to 109 are set and the
// other 398 of the 408 must be zero.
TEST_F(FileShareDialogTest, OpensAtItsSizeAndAsksForTheRoomsList)
{
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("文件共享"));
    EXPECT_EQ(dialog_->size(), QSize(553, 391));
    EXPECT_TRUE(dialog_->isModal());
    const auto requests = sent_.ofType(Wire::FileList);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].payload.size(), 408);
    const QByteArray room = GbkText::fromUnicode(QStringLiteral("第一会议室"));
    EXPECT_EQ(requests[0].payload.mid(100, room.size()), room);
    // Blanks the room name in a copy and compares the whole payload with zeros, which catches a
    // stray byte in any other field.
    QByteArray rest = requests[0].payload;
    rest.replace(100, room.size(), QByteArray(room.size(), '\0'));
    EXPECT_EQ(rest, QByteArray(408, '\0')) << "only the room name is set";
}

// Opening again does not reuse or delete the first dialog: both exist here, and the server's
// answers go to the later one.
TEST_F(FileShareDialogTest, EachOpeningMakesANewDialogThatBecomesTheCurrentOne)
{
    window_->OpenFileShare();
    auto *second = qobject_cast<FileShareDialog *>(window_->dialogOpeners().dialog(Opener::FileShare));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, dialog_);
    EXPECT_EQ(second->parentWidget(), window_.get());
    EXPECT_TRUE(second->isModal());
    // The list reaches the newest dialog only.
    serverLists({{"a.txt", 1}});
    auto rows = [](FileShareDialog *dialog) {
        return dialog->findChild<QTableView *>(QStringLiteral("fileShareTableView"))->model()->rowCount();
    };
    ASSERT_TRUE(waitFor([&] { return rows(second) == 1; }, 3s));
    // Checked only after the second dialog has its row, so the list has been handled by then and
    // an empty first table means it was passed over.
    EXPECT_EQ(rows(dialog_), 0);
}

// The size is divided by 1000 and shown with six significant digits: 1234567 gives 1234.567 and so
// 1234.57, while 1500000000 gives 1500000, which needs seven digits and turns into 1.5e+06.
TEST_F(FileShareDialogTest, SizesAreShownInDecimalKilobytes)
{
    const std::vector<std::pair<std::int32_t, const char *>> sizes = {
        {0, "0KB"}, {999, "0.999KB"}, {1000, "1KB"}, {1234567, "1234.57KB"}, {1500000000, "1.5e+06KB"}};
    std::vector<Listed> files;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        files.push_back({QByteArray("f") + QByteArray::number(static_cast<int>(i)), sizes[i].first});
    serverLists(files);
    ASSERT_TRUE(listShows(static_cast<int>(sizes.size())));
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(cell(static_cast<int>(i), 1), QString::fromUtf8(sizes[i].second)) << sizes[i].first;
    EXPECT_EQ(cell(0, 2), QStringLiteral("2026-12-17 10:00:00"));
    EXPECT_EQ(table()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
}

// The name proposed for saving loses its folders, with slash and backslash both taken as
// separators, its leading dots and its line breaks. The request to the server still carries the
// original bytes, as the server knows the file by no other name.
TEST_F(FileShareDialogTest, HostileNamesAreProposedAsBaseNamesAndSentBackAsTheyCame)
{
    // "bad\xff.txt" is not GBK: it still goes back byte for byte.
    const std::vector<std::pair<QByteArray, QString>> names = {
        {"../../x", QStringLiteral("x")},
        {"/etc/passwd", QStringLiteral("passwd")},
        {".bashrc", QStringLiteral("bashrc")},
        {"a\nb.txt", QStringLiteral("ab.txt")},
        {"..\\..\\win.ini", QStringLiteral("win.ini")},
    };
    std::vector<Listed> files;
    for (const auto &name : names)
        files.push_back({name.first, 5});
    files.push_back({QByteArray("bad\xff.txt"), 5});
    serverLists(files);
    ASSERT_TRUE(listShows(static_cast<int>(files.size())));
    // Each download is cancelled before the next row is tried, because a download request is
    // ignored while another one runs.
    for (std::size_t row = 0; row < files.size(); ++row) {
        clickRow(static_cast<int>(row));
        press("downloadPushButton");
        ASSERT_TRUE(zembrica->fileDownload().isDownloading()) << row;
        press("cancelDowloadPushButton");
    }
    QStringList expected;
    for (const auto &name : names)
        expected << name.second;
    ASSERT_EQ(proposals_.size(), static_cast<int>(files.size()));
    EXPECT_EQ(proposals_.mid(0, expected.size()), expected);
    // How the invalid byte is shown in the proposal is left open; only the readable start is
    // checked. The request below is where its bytes must match.
    EXPECT_TRUE(proposals_.last().startsWith(QStringLiteral("bad")));
    std::vector<QByteArray> wanted;
    for (const Listed &file : files)
        wanted.push_back(file.gbkName);
    EXPECT_EQ(requested(Wire::FileDownload), wanted);
}

// The selection is kept by file and not by row number: b.txt is chosen in row 1, the new list puts
// a.txt there and b.txt in row 2, and the download must still ask for b.txt.
TEST_F(FileShareDialogTest, SelectionFollowsItsFileAcrossRefreshes)
{
    serverLists({{"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}});
    ASSERT_TRUE(listShows(3));
    clickRow(1);
    // The refreshed list puts another file in row 1.
    serverLists({{"0.txt", 1}, {"a.txt", 1}, {"b.txt", 2}, {"c.txt", 3}});
    ASSERT_TRUE(waitFor([&] { return cell(0, 0) == QStringLiteral("0.txt"); }, 3s));
    // Answers the delete question with "取消", so the press shows which question is asked without
    // removing the file.
    ModalWatcher watcher(QStringLiteral("取消"));
    press("deletePushButton");
    press("downloadPushButton");
    EXPECT_EQ(requested(Wire::FileDownload), std::vector<QByteArray>{"b.txt"});
    // Ends the running download. Otherwise the later press would be ignored for that reason and
    // would not show what a missing selection does.
    press("cancelDowloadPushButton");

    // Once the file is gone nothing is selected: "下载" is refused.
    serverLists({{"a.txt", 1}});
    ASSERT_TRUE(listShows(1));
    press("downloadPushButton");
    EXPECT_EQ(requested(Wire::FileDownload).size(), 1u);
    ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 2; }, 3s));
    EXPECT_EQ(watcher.texts(), (QStringList{QStringLiteral("是否删除该文件"), QStringLiteral("未选中文件，请先选择文件 ")}));
}

// The messages are compared in the order of the presses: download, delete and send share one text,
// and upload has its own because it misses a local file and not a row.
TEST_F(FileShareDialogTest, CommandsWithoutASelectionOrAFileAreRefused)
{
    ModalWatcher watcher;
    press("downloadPushButton");
    press("deletePushButton");
    press("send_pushButton");
    // An empty path stands for a file choice closed without choosing.
    dialog_->setOpenFileChooser([] { return QString(); });
    press("uploadPushButton");
    const QString none = QStringLiteral("未选中文件，请先选择文件 ");
    EXPECT_EQ(watcher.texts(), (QStringList{none, none, none, QStringLiteral("未选择文件，请先选择文件 ")}));
    for (const QString &title : watcher.titles())
        EXPECT_EQ(title, QStringLiteral("提示"));
    EXPECT_TRUE(sent_.ofType(Wire::FileDownload).empty());
    EXPECT_TRUE(sent_.ofType(Wire::FileFinishOrDelete).empty());
    EXPECT_TRUE(sent_.ofType(Wire::FileUpload).empty());
}

TEST_F(FileShareDialogTest, FilesOfTwoGibibytesAreRefusedAndUnreadableOnesEndTheUpload)
{
    // A sparse file: its size is all that is read before the refusal.
    const QString huge = folder_.filePath(QStringLiteral("huge.bin"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 0x80000000 is 2147483648, one more than the 32-bit signed size field of a record can
        // hold. Resizing sets this length without writing the content.
        ASSERT_TRUE(file.resize(Q_INT64_C(0x80000000)));
    }
    ModalWatcher watcher;
    dialog_->setOpenFileChooser([huge] { return huge; });
    press("uploadPushButton");
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("文件不能超过2GB，无法上传 ")});
    EXPECT_FALSE(zembrica->fileUpload().isUploading());
    QFile::remove(huge);

    dialog_->setOpenFileChooser([this] { return folder_.filePath(QStringLiteral("missing.bin")); });
    press("uploadPushButton");
    // The missing file gets past the choice of a path, so the end of the upload is waited for.
    // Afterwards not even the head may have been sent, for this file or for the huge one.
    EXPECT_TRUE(waitFor([&] { return !zembrica->fileUpload().isUploading(); }, 3s));
    EXPECT_TRUE(sent_.ofType(Wire::FileUpload).empty());
}

// Five of ten bytes give 50.00%. The second record brings ten more, of which only the five still
// missing count, so the file ends at ten bytes although fifteen arrived.
TEST_F(FileShareDialogTest, DownloadEndsOnItsSizeAndTheFileStays)
{
    serverLists({{"notes.txt", 10}});
    ASSERT_TRUE(listShows(1));
    clickRow(0);
    press("downloadPushButton");
    const QString target = folder_.filePath(QStringLiteral("notes.txt"));
    dispatch(Wire::FileDownload, head("notes.txt", 10, 1, "12345"));
    ASSERT_TRUE(waitFor([&] { return label("downloadLabel") == QStringLiteral("50.00%"); }, 3s));
    // Data past the announced size are not written.
    dispatch(Wire::FileDownload, head("notes.txt", 10, 1, "67890EXTRA"));
    ASSERT_TRUE(waitFor([&] { return label("downloadLabel") == QStringLiteral("100.00%"); }, 3s));
    EXPECT_FALSE(zembrica->fileDownload().isDownloading());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1234567890"));
    file.close();

    // "取消下载" afterwards tells the server and keeps the finished file.
    press("cancelDowloadPushButton");
    EXPECT_EQ(sent_.ofType(Wire::FileCancel).size(), 1u);
    EXPECT_TRUE(QFile::exists(target));
}

// Each case starts a new download of the selected file, writes three bytes of it and then ends it
// in a different way. The partial file must be gone at once, and no cancel may go out, since the
// server has already stopped by itself.
TEST_F(FileShareDialogTest, FailedOrSizelessDownloadsRemoveTheirPartialFile)
{
    serverLists({{"a.bin", 10}});
    ASSERT_TRUE(listShows(1));
    clickRow(0);
    const QString target = folder_.filePath(QStringLiteral("a.bin"));
    struct Case {
        const char *name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"failure status", [] { dispatch(Wire::FileDownload, head("a.bin", 10, 0)); }},
        {"size zero", [] { dispatch(Wire::FileDownload, head("a.bin", 0, 1, "x")); }},
        {"negative size", [] { dispatch(Wire::FileDownload, head("a.bin", -5, 1, "x")); }},
        {"server abort", [] { dispatch(Wire::FileCancel, QByteArray(408, '\0')); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        press("downloadPushButton");
        dispatch(Wire::FileDownload, head("a.bin", 10, 1, "abc"));
        ASSERT_TRUE(zembrica->fileDownload().isDownloading());
        ASSERT_TRUE(QFile::exists(target));
        c.end();
        EXPECT_FALSE(zembrica->fileDownload().isDownloading());
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_TRUE(sent_.ofType(Wire::FileCancel).empty()) << "the server ended them itself";
}


// The 250000 bytes would go out as chunks of 100000, 100000 and 50000. The file is cut to 150000
// after the first, so the second chunk finds only half its bytes and must not be sent, neither
// short nor padded.
TEST_F(FileShareDialogTest, FileThatShrinksUnderTheUploadSendsNoBytesItDidNotRead)
{
    const QString path = folder_.filePath(QStringLiteral("shrinking.bin"));
    ASSERT_TRUE(writeBytes(path, 250000));
    ChunkGate gate;
    // Runs on the upload's thread and refers to the local gate, so the test waits for the upload
    // to end before it returns.
    zembrica->fileUpload().setChunkPause([&gate] { gate.pass(); });
    dialog_->setOpenFileChooser([path] { return path; });
    press("uploadPushButton");
    // One pass means that the first chunk is out and the thread is held, so the file is cut
    // exactly between two reads.
    ASSERT_TRUE(waitFor([&] { return gate.passed() == 1; }, 5s));
    ASSERT_TRUE(QFile::resize(path, 150000));
    gate.open();
    ASSERT_TRUE(waitFor([&] { return !zembrica->fileUpload().isUploading(); }, 5s));
    // The head and the first chunk; then the server is told to drop the file.
    const auto chunks = sent_.ofType(Wire::FileUpload);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].payload.size(), 408 + 100000);
    EXPECT_EQ(requested(Wire::FileFinishOrDelete), std::vector<QByteArray>{"shrinking.bin"});
    EXPECT_TRUE(waitFor([&] { return window_->chat().noticeArea()->toPlainText().contains(QStringLiteral("shrinking.bin 上传失败")); }, 3s));
    EXPECT_FALSE(window_->chat().noticeArea()->toPlainText().contains(QStringLiteral("已成功上传")));
}

// The 1000000 bytes make ten chunks, with the head eleven frames. After the reset dialog_ points
// to nothing, so the rest of the test asks zembrica and the frame record.
TEST_F(FileShareDialogTest, AnUploadGoesOnToItsEndWhenItsDialogGoes)
{
    const QString path = folder_.filePath(QStringLiteral("long.bin"));
    ASSERT_TRUE(writeBytes(path, 1000000));
    ChunkGate gate;
    zembrica->fileUpload().setChunkPause([&gate] { gate.pass(); });
    dialog_->setOpenFileChooser([path] { return path; });
    press("uploadPushButton");
    ASSERT_TRUE(waitFor([&] { return gate.passed() == 1; }, 5s));
    // The window and its dialogs go while the upload is held after its first
    // chunk: nothing waits for it, and it is not called off.
    window_.reset();
    EXPECT_TRUE(zembrica->fileUpload().isUploading());
    gate.open();
    ASSERT_TRUE(waitFor([] { return !zembrica->fileUpload().isUploading(); }, 5s));
    EXPECT_EQ(sent_.ofType(Wire::FileUpload).size(), 11u) << "the head and ten chunks";
    EXPECT_TRUE(sent_.ofType(Wire::FileFinishOrDelete).empty());
}

TEST_F(FileShareDialogTest, ADialogOpenedDuringAnUploadShowsItAndCancelsIt)
{
    const QString path = folder_.filePath(QStringLiteral("long.bin"));
    ASSERT_TRUE(writeBytes(path, 300001));
    // Held after its second chunk, once the first one's progress shows.
    ChunkGate gate;
    std::atomic<int> chunks{0};
    zembrica->fileUpload().setChunkPause([&gate, &chunks] {
        // Only the second chunk goes through the gate, so passed() reaches 1 when two chunks have
        // been sent. The first pause returns at once and lets its progress be reported: 100000 of
        // 300001 is 33.33%.
        if (++chunks == 2)
            gate.pass();
    });
    dialog_->setOpenFileChooser([path] { return path; });
    press("uploadPushButton");
    ASSERT_TRUE(waitFor([&] { return gate.passed() == 1; }, 5s));
    ASSERT_TRUE(waitFor([&] { return label("uploadLabel") == QStringLiteral("33.33%"); }, 3s));
    dialog_->close();

    window_->OpenFileShare();
    dialog_ = qobject_cast<FileShareDialog *>(window_->dialogOpeners().dialog(Opener::FileShare));
    ASSERT_NE(dialog_, nullptr);
    // Read without waiting: a new dialog takes name and progress from the running upload while it
    // is being opened.
    EXPECT_EQ(label("uploadFileLabel"), QStringLiteral("long.bin"));
    EXPECT_EQ(label("uploadLabel"), QStringLiteral("33.33%"));
    // One upload at a time: "上传" does nothing while it runs.
    dialog_->setOpenFileChooser([] { return QStringLiteral("/nonexistent/other.bin"); });
    // Had this started a second upload, the cancel and the name checked below would belong to
    // other.bin.
    press("uploadPushButton");
    press("cancelUploadPushButton");
    gate.open();
    ASSERT_TRUE(waitFor([] { return !zembrica->fileUpload().isUploading(); }, 5s));
    EXPECT_EQ(requested(Wire::FileFinishOrDelete), std::vector<QByteArray>{"long.bin"});
    EXPECT_TRUE(waitFor([&] { return label("uploadLabel").isEmpty() && label("uploadFileLabel").isEmpty(); }, 3s));
}

// Three of ten bytes give 30.00% before the dialog closes, and the remaining seven arrive after
// the next one has opened. Both ways of closing must withdraw the dialog as a receiver at once and
// leave the transfer alone.
TEST_F(FileShareDialogTest, ClosingOrEscapeLeavesTheDownloadToItsEndAndTheNextDialogShowsIt)
{
    serverLists({{"a.bin", 10}});
    ASSERT_TRUE(listShows(1));
    struct Case {
        const char *name;
        std::function<void(FileShareDialog *)> end;
    };
    const Case cases[] = {
        {"close button", [](FileShareDialog *dialog) { dialog->close(); }},
        {"Escape", [](FileShareDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
    };
    const QString target = folder_.filePath(QStringLiteral("a.bin"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clickRow(0);
        press("downloadPushButton");
        dispatch(Wire::FileDownload, head("a.bin", 10, 1, "abc"));
        ASSERT_TRUE(QFile::exists(target));
        c.end(dialog_);
        EXPECT_FALSE(zembrica->dialogReceivers().fileShareDialog.exists());
        EXPECT_TRUE(zembrica->fileDownload().isDownloading()) << "closing is no cancel";

        // The next dialog shows the download running on.
        window_->OpenFileShare();
        dialog_ = qobject_cast<FileShareDialog *>(window_->dialogOpeners().dialog(Opener::FileShare));
        ASSERT_NE(dialog_, nullptr);
        // A new dialog does not have the test's chooser, and the next round presses download in
        // this one.
        dialog_->setSaveFileChooser([this](const QString &proposed) { return folder_.filePath(proposed); });
        EXPECT_EQ(label("downloadFileNameLabel"), QStringLiteral("a.bin"));
        EXPECT_EQ(label("downloadLabel"), QStringLiteral("30.00%"));
        dispatch(Wire::FileDownload, head("a.bin", 10, 1, "defghij"));
        EXPECT_FALSE(zembrica->fileDownload().isDownloading());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("abcdefghij"));
        // The table belongs to the dialog, so the new one needs a list of its own before the next
        // round can click row 0.
        serverLists({{"a.bin", 10}});
        ASSERT_TRUE(listShows(1));
    }
    EXPECT_TRUE(sent_.ofType(Wire::FileCancel).empty()) << "nothing was called off";
}
