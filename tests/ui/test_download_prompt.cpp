// A file offered to this participant: the question, the proposed name (a
// safe base name, never the server's path), the 408-byte head of type 52,
// declining (the offer leaves the list all the same), and an offer that
// waits while another download runs.
#include "gbktext.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QDialog>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Stands in for the file store dialog: it takes the download's data.
class StandInFileStore : public QDialog
{
public:
    explicit StandInFileStore(QWidget *parent)
        : QDialog(parent)
    {
        // Registers itself as the receiver of file store messages for as long as it lives; the
        // destructor takes it out again, so nothing is delivered to a destroyed dialog.
        zembrica->dialogReceivers().fileShareDialog.set(this);
    }
    ~StandInFileStore() override { zembrica->dialogReceivers().fileShareDialog.clear(this); }
    QString shownName;
};

// Offers enter through DealTCPData as if the server had sent them; the questions are answered by a
// ModalWatcher, and the requests that go out are read back from sent_. The place to save is chosen
// by a callback instead of a file dialog.
class DownloadPromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        window_ = makePublishedWindow();
        // Records every proposed name. An empty result means that no place was chosen; otherwise
        // the file lands in the test folder under the proposed name.
        window_->setDownloadFileChooser([this](const QString &proposed) {
            proposals_ << proposed;
            return proposed.isEmpty() || !chooserGivesPlace_ ? QString() : folder_.filePath(proposed);
        });
    }

    void TearDown() override { window_.reset(); }

    // The heads of type 52 sent so far.
    std::vector<QByteArray> heads() const
    {
        std::vector<QByteArray> payloads;
        for (const SentFrames::Frame &frame : sent_.ofType(Wire::FileDownload))
            payloads.push_back(frame.payload);
        return payloads;
    }

    void provideFileStore()
    {
        // Keeps a pointer to the dialog the window asked for. The written return type turns that
        // QPointer into the plain QDialog pointer that is handed over.
        window_->dialogOpeners().provide(Opener::FileShare, [this](QWidget *parent) -> QDialog * {
            store_ = new StandInFileStore(parent);
            return store_;
        });
        window_->setDownloadNameShower([](QDialog &dialog, const QString &name) {
            // The cast holds because the opener above makes this very type.
            static_cast<StandInFileStore &>(dialog).shownName = name;
        });
    }

    // What the dispatcher does with a type 71.
    void offer(const QString &name)
    {
        CFileDataPacketHead head;
        GbkText::writeField(head.fileName, sizeof(head.fileName), name);
        zembrica->DealTCPData(reinterpret_cast<char *>(&head), sizeof(head), static_cast<char>(Wire::FileOffer));
    }

    std::vector<QString> queue() { return zembrica->offeredFileNames(); }

    TestFolders folder_;
    SentFrames sent_;
    std::unique_ptr<MainWindow> window_;
    QStringList proposals_;
    // Turns null by itself when the dialog is destroyed.
    QPointer<StandInFileStore> store_;
    bool chooserGivesPlace_ = true;
};

TEST_F(DownloadPromptTest, HostileNameIsProposedAsABaseNameAndTheHeadAsksForTheOfferedFile)
{
    provideFileStore();
    ModalWatcher watcher(QStringLiteral("确定"));
    offer(QStringLiteral("../../.bashrc"));
    ASSERT_TRUE(waitFor([&] { return heads().size() == 1; }, 3s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("有文件需要下载，请问是否需要下载？")});
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
    // Both the path and the leading dot are gone from the proposal.
    EXPECT_EQ(proposals_, QStringList{QStringLiteral("bashrc")});

    const QByteArray head = heads().front();
    ASSERT_EQ(head.size(), 408);
    // The request names the file exactly as it was offered; only the local name is changed. 13
    // bytes of name and 87 zeros fill the first 100.
    EXPECT_EQ(head.left(13), QByteArray("../../.bashrc"));
    EXPECT_EQ(head.mid(13, 87), QByteArray(87, '\0'));
    const QByteArray room = GbkText::fromUnicode(QStringLiteral("第一会议室"));
    // Five characters make ten GBK bytes at offset 100, and the 298 zeros after them complete the
    // 408.
    EXPECT_EQ(head.mid(100, room.size()), room);
    EXPECT_EQ(head.mid(100 + room.size()), QByteArray(308 - room.size(), '\0')) << "texts, size and status are zero";

    // The download runs into the chosen file, shown in the file store dialog.
    EXPECT_TRUE(zembrica->fileDownload().isDownloading());
    ASSERT_TRUE(store_);
    EXPECT_EQ(store_->shownName, QStringLiteral("../../.bashrc"));
    EXPECT_TRUE(store_->isVisible());
    EXPECT_TRUE(store_->isModal());
    EXPECT_TRUE(queue().empty());
    // The file exists from the start of the download, before any data has come.
    EXPECT_TRUE(QFile::exists(folder_.filePath(QStringLiteral("bashrc"))));
}

TEST_F(DownloadPromptTest, EachOfferLeavesTheListWithItsQuestionWhichNamesTheFile)
{
    provideFileStore();
    // Declined, or no place chosen: gone all the same, and the next offer,
    // which came meanwhile, is asked about without another notice.
    struct Case {
        const char *name;
        const char *button;
        bool choosesPlace;
    };
    const Case cases[] = {
        {"declined", "取消", true},
        {"no place chosen", "确定", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModalWatcher watcher(QString::fromUtf8(c.button));
        chooserGivesPlace_ = c.choosesPlace;
        // Both offers are handed in before waiting, so the second is already listed when the first
        // question is answered.
        offer(QStringLiteral("议程.pdf"));
        offer(QStringLiteral("第二个.pdf"));
        ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 2; }, 3s));
        // The file's name stands in the details of the box; its text is the same for every file.
        EXPECT_EQ(watcher.details(), (QStringList{QStringLiteral("议程.pdf"), QStringLiteral("第二个.pdf")}));
        EXPECT_TRUE(waitFor([&] { return queue().empty(); }, 3s));
        // Neither answer may send a request, since no download starts.
        EXPECT_TRUE(heads().empty());
    }
    chooserGivesPlace_ = true;

    // Shows that the refused offers do not block a later one.
    ModalWatcher watcher(QStringLiteral("确定"));
    offer(QStringLiteral("第三个.pdf"));
    ASSERT_TRUE(waitFor([&] { return heads().size() == 1; }, 3s));
    EXPECT_EQ(watcher.details(), QStringList{QStringLiteral("第三个.pdf")});
    EXPECT_EQ(GbkText::readFieldUnicode(heads().front().constData(), 100), QStringLiteral("第三个.pdf"));
}

TEST_F(DownloadPromptTest, OfferDuringADownloadWaitsForItsEnd)
{
    provideFileStore();
    ModalWatcher watcher(QStringLiteral("确定"));
    offer(QStringLiteral("first.txt"));
    ASSERT_TRUE(waitFor([&] { return heads().size() == 1; }, 3s));

    // A second offer while the first runs: no question now.
    offer(QStringLiteral("second.txt"));
    // Asks for the next download by hand. While the first one runs this must not bring up a second
    // question.
    window_->BeginDownloadFile();
    EXPECT_EQ(watcher.texts().size(), 1);

    // The first file arrives whole: the second one's turn.
    const QByteArray data("hello");
    // Head and data together, as one frame. The announced size equals the five bytes that follow,
    // so this one chunk completes the file.
    CFileShareDataPacketHead head;
    head.fileSize = data.size();
    head.status = 1;
    QByteArray chunk(reinterpret_cast<const char *>(&head), sizeof(head));
    chunk += data;
    zembrica->DealTCPData(chunk.data(), chunk.size(), static_cast<char>(Wire::FileDownload));
    // Nothing is offered again here: the end of the first download alone brings up the waiting
    // offer.
    ASSERT_TRUE(waitFor([&] { return heads().size() == 2; }, 3s));
    EXPECT_EQ(watcher.texts().size(), 2);
    EXPECT_EQ(proposals_, (QStringList{QStringLiteral("first.txt"), QStringLiteral("second.txt")}));
    QFile first(folder_.filePath(QStringLiteral("first.txt")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), data);
}

TEST_F(DownloadPromptTest, OffersWithoutEndDoNotGrowTheListWithoutEnd)
{
    // There is no wait inside the loop, so no offer is taken off the list meanwhile. 150 has to
    // stay above kMaxOfferedFiles for the limit to show.
    for (int i = 0; i < 150; ++i)
        offer(QStringLiteral("file%1.txt").arg(i));
    const std::vector<QString> waiting = queue();
    ASSERT_EQ(waiting.size(), Zembrica::kMaxOfferedFiles);
    // The earliest offers are kept, and those beyond the limit are dropped.
    EXPECT_EQ(waiting.front(), QStringLiteral("file0.txt"));
}

} // namespace
