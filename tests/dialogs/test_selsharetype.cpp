// The request to speak: the dialog's checks, texts and message 44 for every
// role, choice and room state, and the chairman's answer (45) switching on
// what was asked for.
#include "gbktext.h"
#include "selsharetypedialog.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Keeps the last text set for the speak button, so a test can see the window being told that the
// floor was taken.
class SpeakWindow : public StubSessionWindow
{
public:
    void setSpeakButtonText(const QString &text) override { speakButton = text; }
    QString speakButton;
};

// The session of one participant with its sends kept and a stand-in window.
struct Participant {
    // Whole frames are kept, header included, so that one test can compare a request byte for
    // byte.
    std::vector<std::vector<char>> sent;
    SpeakWindow window;

    // Puts the shared session into the state of one row. The sender goes in first, so a frame sent
    // by any later step is kept as well.
    Participant(bool chairman, bool chairmanPresent, bool screenShown)
    {
        zembrica->setFrameSender([this](const char *data, int size) {
            sent.emplace_back(data, data + size);
            return size;
        });
        zembrica->setOwnName(QStringLiteral("200bob"));
        // The two bytes of the id differ, 0x12 and 0x07, which lets the message test tell which of
        // them is sent.
        zembrica->roomState().roomId = 0x1207;
        zembrica->roomState().chairman = chairman ? 1 : 0;
        // The name is padded with zeros to 30 bytes, so the call gets a full fixed-width field and
        // not a short string. The padded temporary lives until the call returns.
        if (chairmanPresent)
            zembrica->AddChairManPlay(GbkText::fromUnicode(QStringLiteral("100主席")).leftJustified(30, '\0').constData());
        if (screenShown)
            zembrica->AddScreenPlay(QByteArray("300carol").leftJustified(30, '\0').constData());
        zembrica->publishMainWindow(&window);
    }
    // The session holds a pointer to the window and a sender that captures this object; both are
    // taken back before the members are destroyed.
    ~Participant()
    {
        zembrica->withdrawMainWindow(&window);
        zembrica->setFrameSender(nullptr);
    }
    // Returns copies in the order of sending, picked by the type in byte 8.
    std::vector<std::vector<char>> sentOfType(int type) const
    {
        std::vector<std::vector<char>> typed;
        for (const auto &frame : sent) {
            if (static_cast<std::uint8_t>(frame[8]) == type)
                typed.push_back(frame);
        }
        return typed;
    }
    // The chairman's selections sent, as "kind:on".
    std::set<std::string> selections() const
    {
        // A set drops order and repeats: the tests fix which selections went out, not their
        // sequence or how often.
        std::set<std::string> kinds;
        for (const auto &frame : sentOfType(Wire::ChairmanSelect)) {
            // The record starts after the nine header bytes, and the length passed is what remains
            // of the frame.
            const auto message = Wire::readRecord<CControlMessage>(frame.data() + 9, static_cast<int>(frame.size()) - 9);
            kinds.insert(std::to_string(message.byte2) + ":" + std::to_string(message.byte3));
        }
        return kinds;
    }
};

// The defaults equal the ticks a new dialog opens with, so {} in the tables below means audio and
// video.
struct Choice {
    bool audio = true;
    bool video = true;
    bool screen = false;
    bool document = false;
};

// The first fields set the scene, with confirm as the answer given to the dialog's question; those
// from sends44 on are what must come of it.
struct RequestRow {
    const char *name;
    bool chairman;
    Choice boxes;
    bool chairmanPresent;
    bool screenShown;
    bool confirm;
    // expected
    bool sends44;
    const char *notice; // part of the notice shown, "" for none
    std::set<std::string> selections;
    bool dialogStays;
};

// The screen box is set before the document box. They exclude each other, so if both were asked
// for, the later one, the document, would win.
void tick(selShareTypeDialog &dialog, const Choice &boxes)
{
    dialog.findChild<QCheckBox *>(QStringLiteral("checkbox1"))->setChecked(boxes.audio);
    dialog.findChild<QCheckBox *>(QStringLiteral("checkbox2"))->setChecked(boxes.video);
    dialog.findChild<QCheckBox *>(QStringLiteral("checkbox3"))->setChecked(boxes.screen);
    dialog.findChild<QCheckBox *>(QStringLiteral("checkbox4"))->setChecked(boxes.document);
}

class SpeakRequest : public ::testing::TestWithParam<RequestRow>
{
};

} // namespace

TEST_P(SpeakRequest, ChecksTextsAndMessage)
{
    const RequestRow &row = GetParam();
    // Built before the dialog, so the session has its role and room state when the dialog is made,
    // and destroyed after it.
    Participant bob(row.chairman, row.chairmanPresent, row.screenShown);
    selShareTypeDialog dialog(FloorSession::of(*zembrica));
    int questions = 0;
    // Replaces the question to the user with a counter and the row's answer, so no box has to be
    // clicked away.
    dialog.confirmRequest = [&] {
        ++questions;
        return row.confirm;
    };
    dialog.show();
    tick(dialog, row.boxes);
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();

    EXPECT_EQ(dialog.isVisible(), row.dialogStays);
    EXPECT_EQ(bob.sentOfType(Wire::SpeakRequest).size(), row.sends44 ? 1u : 0u);
    EXPECT_EQ(bob.selections(), row.selections);
    // Rows with an empty text skip this block; they don't prove that no notice was shown.
    if (*row.notice) {
        ASSERT_TRUE(bob.window.waitForEvent(ZEvent::NoticeWaiting));
        const QStringList notices = bob.window.takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.front().contains(QString::fromUtf8(row.notice))) << notices.front().toStdString();
    }
    // The question comes up only for a member with a chairman present whose request isn't blocked
    // by a shown screen. Asking for audio and video while a screen is shown gives 1; asking for
    // the screen as well gives 0.
    EXPECT_EQ(questions, !row.chairman && row.chairmanPresent && !(row.boxes.screen && row.screenShown) ? 1 : 0);
    // A chairman gets the floor at once without message 44. The button text may reach the window
    // later through its event loop, hence the wait.
    if (row.chairman) {
        EXPECT_TRUE(zembrica->meeting().isSpeaking);
        EXPECT_TRUE(waitFor([&] { return bob.window.speakButton == QStringLiteral("取消发言"); }, 2s));
    } else {
        // Asking does not make a member a speaker; that takes the chairman's answer.
        EXPECT_FALSE(zembrica->meeting().isSpeaking);
    }
    // The ticks are remembered in the session, because the answer that arrives later has to switch
    // on the same things.
    if (row.sends44) {
        EXPECT_EQ(zembrica->meeting().askCamera.load(), row.boxes.video);
        EXPECT_EQ(zembrica->meeting().askScreen.load(), row.boxes.screen);
        EXPECT_EQ(zembrica->meeting().askDocument.load(), row.boxes.document);
    }
}

// Selections read as kind:on, where kind 1 goes with audio, 0 with video, 4 with the screen and 3
// with the document. A chairman sends 1:1 even with audio unticked. Requests turned down with a
// notice still close the dialog; it stays open only when the member answers no to the question.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpeakRequest,
    ::testing::Values(
        RequestRow{"ChairmanTakesAudioAndVideo", true, {}, true, false, true, false, "您已经获取了发言权", {"1:1", "0:1"}, false},
        RequestRow{"ChairmanWithAudioUntickedStillHasAudio", true, {false, false, false, false}, true, false, true, false,
                   "您已经获取了发言权", {"1:1"}, false},
        // The screen shown so far goes off for the chairman's own.
        RequestRow{"ChairmanWithScreen", true, {true, true, true, false}, true, true, true, false, "您已经获取了发言权",
                   {"1:1", "0:1", "4:0", "4:1"}, false},
        RequestRow{"ChairmanWithDocument", true, {true, false, false, true}, true, false, true, false,
                   "您已经获取了发言权", {"1:1", "3:1"}, false},
        RequestRow{"MemberWithoutChairmanInTheRoom", false, {}, false, false, true, false, "会议室无主席，不能申请发言", {},
                   false},
        RequestRow{"MemberAsksForTheScreenWhileOneIsShown", false, {true, true, true, false}, true, true, true, false,
                   "会议室有发言人正在屏幕共享，请稍后其取消屏幕共享再进行重试", {}, false},
        RequestRow{"MemberAsksAudioAndVideoWhileAScreenIsShown", false, {}, true, true, true, true, "", {}, false},
        RequestRow{"MemberAsksAudioVideoAndDocument", false, {true, true, false, true}, true, false, true, true, "", {},
                   false},
        RequestRow{"MemberAsksTheScreenWithNoneShown", false, {false, false, true, false}, true, false, true, true, "",
                   {}, false},
        RequestRow{"MemberAnswersNo", false, {}, true, false, false, false, "", {}, true}),
    [](const ::testing::TestParamInfo<RequestRow> &info) { return std::string(info.param.name); });

TEST(SpeakRequestDialog, ScreenAndDocumentExcludeEachOther)
{
    Participant bob(false, true, false);
    selShareTypeDialog dialog(FloorSession::of(*zembrica));
    auto *screen = dialog.findChild<QCheckBox *>(QStringLiteral("checkbox3"));
    auto *document = dialog.findChild<QCheckBox *>(QStringLiteral("checkbox4"));
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("checkbox1"))->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("checkbox2"))->isChecked());
    EXPECT_FALSE(screen->isChecked());
    // Ticking the screen and then the document must clear the screen, and the reverse must clear
    // the document.
    screen->setChecked(true);
    document->setChecked(true);
    EXPECT_FALSE(screen->isChecked());
    screen->setChecked(true);
    EXPECT_FALSE(document->isChecked());
    // Unticking one does not tick the other: neither is a valid choice, so these boxes are not a
    // radio pair.
    screen->setChecked(false);
    EXPECT_FALSE(screen->isChecked());
    EXPECT_FALSE(document->isChecked());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请选择申请类型"));
    EXPECT_EQ(dialog.size(), QSize(382, 140));
}

TEST(SpeakRequestDialog, RequestGoesOutAsMessage44WithRoomAndOwnName)
{
    Participant bob(false, true, false);
    selShareTypeDialog dialog(FloorSession::of(*zembrica));
    // Without this the click would put the question to a user. The boxes keep their opening ticks.
    dialog.confirmRequest = [] { return true; };
    dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    const auto requests = bob.sentOfType(Wire::SpeakRequest);
    ASSERT_EQ(requests.size(), 1u);
    // The frame has 9 header bytes and 40 of payload. It starts as zeros, so every byte not
    // written below must also be zero in the frame sent.
    std::vector<char> expected(49, 0);
    // The total counts the whole frame, header included. Both numbers are copied in the machine's
    // own byte order.
    const std::int32_t marker = 0xFFF9, total = 49;
    std::memcpy(expected.data(), &marker, 4);
    std::memcpy(expected.data() + 4, &total, 4);
    expected[8] = 44;
    // The room id is 0x1207, but the byte after this one is expected to stay zero, so 0x12 is not
    // sent.
    expected[9] = 0x07; // the room id's low byte
    // Offset 17 is byte 8 of the payload; the zeros behind the six letters end the name.
    std::memcpy(expected.data() + 17, "200bob", 6);
    EXPECT_EQ(requests.front(), expected);
}

// ---------------------------------------------------------------------------
// The chairman's answer

namespace {

// Builds the payload alone, without the nine header bytes, since DealTCPData takes the type as an
// argument of its own. The name is the one Participant gives the session, so the answer is
// addressed to this user.
std::vector<char> answer(bool granted)
{
    CShortRequest record{};
    record.answer = granted ? 1 : 0;
    GbkText::writeField(record.userName, Wire::kNameSize, QStringLiteral("200bob"));
    return std::vector<char>(reinterpret_cast<const char *>(&record),
                             reinterpret_cast<const char *>(&record) + sizeof(record));
}

} // namespace

// Each row makes a real request through the dialog first and then feeds in the answer, because
// what gets switched on comes from the remembered ticks and not from anything set in the answer.
TEST(SpeakAnswer, AGrantSwitchesOnWhatWasAskedForAndARefusalNothing)
{
    const struct {
        const char *name;
        Choice asked;
        bool granted;
        // In mode 0 the granted request brings the free-mode text, in mode 1 the one naming the
        // chairman's consent; the selections follow the ticks either way.
        int roomMode;
        const char *notice;
        std::set<std::string> selections;
    } rows[] = {
        {"refused", {}, false, 1, "您的发言申请，主席不同意", {}},
        {"granted audio and video", {}, true, 1, "您的发言申请，主席已经同意，您取得发言权", {"1:1", "0:1"}},
        {"granted in free mode with the document", {true, false, false, true}, true, 0,
         "自由模式下，您的发言申请主席自动同意，您取得发言权", {"1:1", "3:1"}},
        {"granted with the screen", {true, false, true, false}, true, 1, "您的发言申请，主席已经同意，您取得发言权",
         {"1:1", "4:1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The session outlives the loop, so a grant in one row would otherwise still count as
        // speaking in the next.
        zembrica->meeting().isSpeaking = false;
        Participant bob(false, true, false);
        zembrica->roomState().roomMode = row.roomMode;
        selShareTypeDialog dialog(FloorSession::of(*zembrica));
        dialog.confirmRequest = [] { return true; };
        tick(dialog, row.asked);
        dialog.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
        ASSERT_EQ(bob.sentOfType(Wire::SpeakRequest).size(), 1u);

        std::vector<char> payload = answer(row.granted);
        // Hands the payload straight to the session's dispatcher, as if a frame of this type had
        // just been received.
        zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::SpeakAnswer);
        // Every granted row has 1:1 for audio plus one entry for the other box ticked; after a
        // refusal the set must be empty.
        EXPECT_EQ(bob.selections(), row.selections);
        EXPECT_EQ(zembrica->meeting().isSpeaking.load(), row.granted);
        ASSERT_TRUE(bob.window.waitForEvent(ZEvent::NoticeWaiting));
        // The notices are joined before the search, so the expected text may stand in any of them.
        EXPECT_TRUE(bob.window.takeNotices().join(QString()).contains(QString::fromUtf8(row.notice)));
        if (row.granted)
            EXPECT_TRUE(waitFor([&] { return bob.window.speakButton == QStringLiteral("取消发言"); }, 2s));
        // The window is withdrawn while the dialog still exists; bob's destructor withdraws it
        // once more at the end of the round.
        zembrica->withdrawMainWindow(&bob.window);
    }
}
