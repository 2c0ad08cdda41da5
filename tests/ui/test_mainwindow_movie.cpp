// The meeting window's movie commands under the offscreen platform: who may
// open the player, the questions of a movie offer, the received-movie
// window and its close, the settings answer, giving the floor back, and the
// short messages byte for byte.
#include "apppaths.h"
#include "customevents.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "moviedialog.h"
#include "playmoviedialog.h"
#include "receivemoviedata.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<char> hexBytes(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex));
    return std::vector<char>(bytes.begin(), bytes.end());
}

// A 49-byte short request: head, room byte, answer, a name.
std::vector<char> shortRecord(int type, int room, int answer, const char *name)
{
    // Bytes not set below stay 0, and whole frames are compared, so the gaps count too. Offsets:
    // marker 0 to 3, total length 4 to 7, type 8, room 9, answer 12, name from 17. That leaves 32
    // bytes for the name, which must not be longer; it is copied without a terminator.
    std::vector<char> frame(49, 0);
    const std::int32_t marker = 0xFFF9, total = 49;
    std::memcpy(frame.data(), &marker, 4);
    std::memcpy(frame.data() + 4, &total, 4);
    frame[8] = static_cast<char>(type);
    frame[9] = static_cast<char>(room);
    frame[12] = static_cast<char>(answer);
    std::memcpy(frame.data() + 17, name, std::strlen(name));
    return frame;
}

// Whether a widget closed with WA_DeleteOnClose is gone (deferred
// deletions run only when asked for outside an event loop).
template <typename Widget>
bool deletedLater(const QPointer<Widget> &widget)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return widget.isNull();
}

class MovieCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        zembrica->setRoomName(QStringLiteral("大厅"));
        zembrica->setOwnName(QStringLiteral("200bob"));
        // The short frames carry the low byte alone: 0x0105 appears as 0x05 in the expected
        // records.
        zembrica->roomState().roomId = 0x0105;
        // Outgoing frames land in sent_ in the order of sending, and returning the full size
        // reports them as sent completely.
        zembrica->setFrameSender([this](const char *data, int size) {
            sent_.emplace_back(data, data + size);
            return size;
        });
    }
    void TearDown() override
    {
        // The window goes first, so that anything it sends while closing still finds a sender. The
        // sender captures this fixture and must be taken out before the fixture dies.
        window_.reset();
        zembrica->setFrameSender(nullptr);
    }
    // Publishing lets messages posted to the main window reach it; ending the splash makes it
    // ready for questions, which an offer during the splash has to wait for.
    MainWindow *openShown()
    {
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        window_->FinishSplash();
        return window_.get();
    }
    std::vector<std::vector<char>> sent(int type) const
    {
        std::vector<std::vector<char>> typed;
        for (const auto &frame : sent_) {
            // The type sits in byte 8 and is read as unsigned, since a plain char may be signed. A
            // recorded frame therefore needs at least nine bytes.
            if (static_cast<std::uint8_t>(frame[8]) == type)
                typed.push_back(frame);
        }
        return typed;
    }
    void offerMovie(const char *chairman)
    {
        // Hands a zeroed record with just the name filled in to the handler of received data, so
        // an offer needs no connection.
        CShortRequest request{};
        GbkText::writeField(request.userName, Wire::kNameSize, QString::fromUtf8(chairman));
        zembrica->DealTCPData(reinterpret_cast<char *>(&request), sizeof(request), Wire::MovieRequest);
    }

    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
    std::vector<std::vector<char>> sent_;
};

} // namespace

TEST_F(MovieCommands, OnlyTheChairmanOpensThePlayerAndOnlyOnce)
{
    MainWindow *window = openShown();
    {
        ModalWatcher watcher;
        window->OpenMovie();
        ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }, 2s));
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("主席才有远程流媒体播放权限")});
        EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("提示")});
        EXPECT_EQ(window->movieDialog(), nullptr);
    }
    zembrica->roomState().chairman = 1;
    window->OpenMovie();
    MovieDialog *player = window->movieDialog();
    ASSERT_NE(player, nullptr);
    window->OpenMovie();
    EXPECT_EQ(window->movieDialog(), player) << "no second player";
    EXPECT_EQ(player->windowTitle(), QStringLiteral("协同播放流媒体"));
    EXPECT_EQ(player->size(), QSize(706, 419));
    EXPECT_TRUE(zembrica->meeting().hasMoviePlayer);

    // Closed, it is gone, and the next command makes a new one.
    QPointer<MovieDialog> closed = player;
    player->close();
    // The window forgets the player within close() itself, whereas the object goes later by a
    // deferred deletion; the QPointer tells when.
    EXPECT_EQ(window->movieDialog(), nullptr);
    EXPECT_FALSE(zembrica->meeting().hasMoviePlayer);
    EXPECT_TRUE(waitFor([&] { return deletedLater(closed); }, 2s)) << "the player is deleted, not hidden";
}

TEST_F(MovieCommands, AMovieOfferIsAskedAndOnlyAYesAnswers)
{
    openShown();
    ModalWatcher watcher(QStringLiteral("否"));
    offerMovie("100主席");
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }, 2s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否同意 100主席 的流媒体播放")});
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("流媒体播放")});
    // An answer posted by mistake could still be waiting in the queue; running the queue first
    // gives the emptiness check its meaning.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent(Wire::MovieAnswer).empty());
    EXPECT_FALSE(zembrica->movie().receiver().isAccepting());

    watcher.setButtonText(QStringLiteral("是"));
    offerMovie("100主席");
    ASSERT_TRUE(waitFor([&] { return !sent(Wire::MovieAnswer).empty(); }, 2s));
    const QByteArray chairman = GbkText::fromUnicode(QStringLiteral("100主席"));
    // Type 64 with answer 1 goes back under the name of whoever made the offer, in GBK, where
    // 100主席 takes 7 bytes. The receiver remembers the same bytes as its accepted sender.
    EXPECT_EQ(sent(Wire::MovieAnswer).front(), shortRecord(64, 0x05, 1, chairman.constData()));
    EXPECT_EQ(zembrica->movie().receiver().acceptedSender(), chairman);
}

TEST_F(MovieCommands, AnOfferDuringTheSplashIsAskedWhenTheWindowIsReady)
{
    // openShown() would end the splash at once, so the window is made and published by hand.
    window_ = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window_.get());
    ModalWatcher watcher(QStringLiteral("是"));
    offerMovie("100boss");
    // Asked again five seconds later, once the splash is over.
    ASSERT_TRUE(waitFor([&] { return !sent(Wire::MovieAnswer).empty(); }, 12s));
    EXPECT_TRUE(window_->isSplashFinished());
    // One text in the list: the attempt made during the splash asked nothing.
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否同意 100boss 的流媒体播放")});
}

TEST_F(MovieCommands, SettingsOpenTheReceivedMovieWhoseCloseTellsTheRoom)
{
    MainWindow *window = openShown();
    ModalWatcher watcher(QStringLiteral("是"));
    offerMovie("100boss");
    ASSERT_TRUE(waitFor([&] { return !sent(Wire::MovieAnswer).empty(); }, 2s));

    // 40 bytes of record come before the 256-byte settings block. The sample rate sits 8 bytes
    // into the block, at byte 48, and the 44100 written there must come out of sampleRate().
    std::vector<char> settings(40 + 256, 0);
    const std::int32_t rate = 44100;
    std::memcpy(settings.data() + 40 + 8, &rate, 4);
    zembrica->DealTCPData(settings.data(), static_cast<int>(settings.size()), Wire::MovieSettings);
    ASSERT_TRUE(waitFor([&] { return window->playMovieDialog() != nullptr; }, 2s));
    CPlayMovieDialog *received = window->playMovieDialog();
    EXPECT_EQ(received->objectName(), QStringLiteral("CPlayMovieDialog"));
    EXPECT_EQ(received->windowTitle(), QStringLiteral("远程接收流媒体(双击视频全屏）"));
    EXPECT_EQ(received->size(), QSize(596, 352));
    EXPECT_FALSE(received->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_NE(zembrica->audioRoom().output(2), nullptr);
    EXPECT_EQ(zembrica->movie().sampleRate(), 44100);
    EXPECT_TRUE(zembrica->movie().receiver().display().isSet());

    // A second offer while the window is open is answered at once.
    const std::size_t answers = sent(Wire::MovieAnswer).size();
    offerMovie("100boss");
    ASSERT_TRUE(waitFor([&] { return sent(Wire::MovieAnswer).size() == answers + 1; }, 2s));
    // Still the one question from the first offer; the open window counts as consent.
    EXPECT_EQ(watcher.texts().size(), 1);

    // Closing sends 68 with the own name; the window is deleted.
    QPointer<CPlayMovieDialog> closing = received;
    received->close();
    // These checks run no event loop, so close() has to detach the display, stop accepting and
    // tell the room before it returns.
    EXPECT_EQ(window->playMovieDialog(), nullptr);
    EXPECT_FALSE(zembrica->movie().receiver().display().isSet());
    EXPECT_FALSE(zembrica->movie().receiver().isAccepting());
    ASSERT_EQ(sent(Wire::MovieClose).size(), 1u);
    EXPECT_EQ(sent(Wire::MovieClose).front(), shortRecord(68, 0x05, 0, "200bob"));
    EXPECT_TRUE(waitFor([&] { return deletedLater(closing); }, 2s));

    // Opened again from the menu: a new window and 64 again.
    window->ReOpenMovie();
    ASSERT_NE(window->playMovieDialog(), nullptr);
    EXPECT_EQ(sent(Wire::MovieAnswer).size(), answers + 2);
    // The close ended the accepting, yet the name of the offer's sender is still known, and the
    // reopening answers it without another offer.
    EXPECT_EQ(sent(Wire::MovieAnswer).back(), shortRecord(64, 0x05, 1, "100boss"));
}

TEST_F(MovieCommands, ReopeningWithoutAnOfferSaysSo)
{
    MainWindow *window = openShown();
    ModalWatcher watcher;
    window->ReOpenMovie();
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }, 2s));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("主席没有进行远程流媒体播放")});
    EXPECT_EQ(window->playMovieDialog(), nullptr);
}

TEST_F(MovieCommands, AMemberWhoAcceptsGetsThePlayersSettings)
{
    MainWindow *window = openShown();
    zembrica->roomState().chairman = 1;
    CShortRequest accepted{};
    GbkText::writeField(accepted.userName, Wire::kNameSize, QStringLiteral("300carol"));
    // No player yet: no answer.
    zembrica->DealTCPData(reinterpret_cast<char *>(&accepted), sizeof(accepted), Wire::MovieAnswer);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent(Wire::MovieSettings).empty());

    window->OpenMovie();
    ASSERT_NE(window->movieDialog(), nullptr);
    const std::uint8_t extra[] = {1, 2, 3};
    // Gives the decoder video parameters before the member's acceptance arrives, so that the
    // settings block compared at the end carries content.
    window->movieDialog()->decoder()->decode_init_video(27, 640, 360, extra, 3);
    zembrica->DealTCPData(reinterpret_cast<char *>(&accepted), sizeof(accepted), Wire::MovieAnswer);
    ASSERT_TRUE(waitFor([&] { return !sent(Wire::MovieSettings).empty(); }, 2s));
    const std::vector<char> message = sent(Wire::MovieSettings).front();
    // 305 is the 49-byte short record plus the 256-byte settings block.
    ASSERT_EQ(message.size(), 305u);
    const std::vector<char> head(message.begin(), message.begin() + 49);
    // shortRecord() writes 49 as the length; the message states its full 305 there, so those four
    // bytes are replaced before the heads are compared.
    std::vector<char> expectedHead = shortRecord(65, 0x05, 0, "300carol");
    const std::int32_t total = 305;
    std::memcpy(expectedHead.data() + 4, &total, 4);
    EXPECT_EQ(head, expectedHead);
    const auto block = window->movieDialog()->decoder()->settingsBlock();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), message.begin() + 49));
}

TEST_F(MovieCommands, TheMoviesRequestToTheRoomNamesItsAddressee)
{
    MainWindow *window = openShown();
    // Without a player nothing is offered.
    zembrica->SendMovieASKData(0, zembrica->ownName().data());
    EXPECT_TRUE(sent(Wire::MovieRequest).empty());
    // OpenMovie() refuses anyone but the chairman, so the role comes first. The name in the
    // request is the one passed in, here the own name.
    zembrica->roomState().chairman = 1;
    window->OpenMovie();
    zembrica->SendMovieASKData(0, zembrica->ownName().data());
    ASSERT_EQ(sent(Wire::MovieRequest).size(), 1u);
    EXPECT_EQ(sent(Wire::MovieRequest).front(), shortRecord(63, 0x05, 0, "200bob"));
}

TEST_F(MovieCommands, TheSpeakAnswerGoesToItsRequester)
{
    openShown();
    // Mode 0 grants the floor without a question, as answer 1. Mode 1 asks, and a no is sent as
    // answer 0, unlike a declined movie offer, which stays unanswered.
    zembrica->roomState().roomMode = 0;
    zembrica->postToMainWindow(ZEvent::SpeakRequest, ZEvent::Person{QByteArray("300carol")});
    ASSERT_TRUE(waitFor([&] { return !sent(Wire::SpeakAnswer).empty(); }, 2s));
    EXPECT_EQ(sent(Wire::SpeakAnswer).front(), shortRecord(45, 0x05, 1, "300carol"));
    ModalWatcher watcher(QStringLiteral("否"));
    zembrica->roomState().roomMode = 1;
    zembrica->postToMainWindow(ZEvent::SpeakRequest, ZEvent::Person{QByteArray("300carol")});
    ASSERT_TRUE(waitFor([&] { return sent(Wire::SpeakAnswer).size() == 2; }, 2s));
    EXPECT_EQ(sent(Wire::SpeakAnswer).back(), shortRecord(45, 0x05, 0, "300carol"));
}

TEST_F(MovieCommands, GivingTheFloorBackSwitchesTheOwnStreamsOffForEverybody)
{
    MainWindow *window = openShown();
    zembrica->roomState().chairman = 1;
    zembrica->meeting().isSpeaking = true;
    {
        ModalWatcher watcher(QStringLiteral("否"));
        window->OpenAskTalk();
        // Read straight after the call: the question runs modally inside OpenAskTalk(), so its
        // answer has already taken effect.
        EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("是否取消发言")});
        EXPECT_TRUE(zembrica->meeting().isSpeaking);
        EXPECT_TRUE(sent(Wire::ChairmanSelect).empty());
    }
    ModalWatcher watcher(QStringLiteral("是"));
    window->OpenAskTalk();
    EXPECT_EQ(watcher.titles(), QStringList{QStringLiteral("取消发言")});
    EXPECT_FALSE(zembrica->meeting().isSpeaking);
    std::vector<std::string> offs;
    for (const auto &frame : sent(Wire::ChairmanSelect)) {
        // The control message starts behind the 8 bytes of marker and length and the type byte.
        // Kept are frames with byte1 255 and byte3 0, which switch a stream off for window 255;
        // byte2 names the stream.
        const auto message = Wire::readRecord<CControlMessage>(frame.data() + 9, static_cast<int>(frame.size()) - 9);
        if (message.byte1 == 255 && message.byte3 == 0)
            offs.push_back(std::to_string(message.byte2));
    }
    // The last four: audio, video, screen and document off, window 255.
    ASSERT_GE(offs.size(), 4u);
    // Other switch-offs may come before, so the tail is compared, order included: audio 1, video
    // 0, screen 4, document 3.
    EXPECT_EQ(std::vector<std::string>(offs.end() - 4, offs.end()), (std::vector<std::string>{"1", "0", "4", "3"}));
    ASSERT_TRUE(waitFor([&] { return window->chat().noticeArea()->toPlainText().contains(QStringLiteral("您取消了自己的发言")); },
                        2s));
}
