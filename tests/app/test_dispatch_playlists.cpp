// The central stream switch: for each starting state, the lists it leaves
// and the messages 14, 26, 39 and 29 it sends.
#include "dispatchfixture.h"
#include "customevents.h"

#include <functional>

using namespace dispatchtest;

namespace {

using Step = std::function<void(DispatchFixture &)>;

// One row feeds one test run: the role, an optional setup, the three arguments of SendUserListData
// and what must come out of the call. A null setup means the call meets the state the fixture
// starts with.
struct SwitchRow {
    const char *label;
    bool chairman;
    Step setup;
    const char *name;
    const char *kind;
    int on;
    // Compared whole and in order with sentText(), so an empty list asserts that the call sends
    // nothing. An entry reads as message type, name and kind, and for 29 also the on flag and the
    // window.
    std::vector<std::string> sends;
    // Runs after the messages have been compared; null where the messages are the whole
    // expectation.
    Step check;
};

const SwitchRow kSwitchRows[] = {
    {"AudioOn", false, nullptr, "alice", "audio", 1, {"14 alice k1"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"alice"})); }},
    {"AudioOnAgainReselectsEveryone", false,
     [](DispatchFixture &) {
         // Alice is already listed behind bob, so switching her on must not add her twice, yet
         // both names get a new 14 in list order.
         addTo(NameList::Audio, "bob");
         addTo(NameList::Audio, "alice");
     },
     "alice", "audio", 1, {"14 bob k1", "14 alice k1"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"bob", "alice"})); }},
    {"AudioOnChairman", true, nullptr, "alice", "audio", 1, {"14 alice k1", "29 alice k1 on1 w255"}, nullptr},
    {"AudioOffChairman", true,
     [](DispatchFixture &) {
         // With two speakers listed, switching alice off sends 26 for her, then 14 again for bob
         // who stays, and last the 29 that reports her as off.
         addTo(NameList::Audio, "alice");
         addTo(NameList::Audio, "bob");
     },
     "alice", "audio", 0, {"26 alice k1", "14 bob k1", "29 alice k1 on0 w255"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Audio), names({"bob"})); }},
    {"AudioOffUnknown", true, nullptr, "alice", "audio", 0, {}, nullptr},
    {"VideoOnPicksWindow", true, [](DispatchFixture &f) { zembrica->meeting().curVideoNum = 4; }, "alice", "video", 1,
     {"14 alice k0", "29 alice k0 on1 w0"}, [](DispatchFixture &) { EXPECT_EQ(zembrica->roomState().ownWindowIndex, 1); }},
    {"VideoOnInSplitScreenState", false,
     [](DispatchFixture &f) {
         // The index starts at 24, so finding 1 afterwards shows that the call wrote it. A count
         // of 100 gives the same window as the count of 4 in the row above, while 0 gives window
         // 0.
         zembrica->meeting().curVideoNum = 100;
         zembrica->roomState().ownWindowIndex = 24;
     },
     "alice", "video", 1, {"14 alice k0"}, [](DispatchFixture &) { EXPECT_EQ(zembrica->roomState().ownWindowIndex, 1); }},
    {"VideoOnWithNoTileCount", false, [](DispatchFixture &f) { zembrica->meeting().curVideoNum = 0; }, "alice", "video", 1,
     {"14 alice k0"}, [](DispatchFixture &) { EXPECT_EQ(zembrica->roomState().ownWindowIndex, 0); }},
    {"VideoOnAlreadyWatched", true, [](DispatchFixture &f) { f.bindFakeDecoder("alice", 0, 700); }, "alice", "video",
     1, {}, nullptr},
    {"VideoOffChairman", true, [](DispatchFixture &f) { f.bindFakeDecoder("alice", 0, 700); }, "alice", "video", 0,
     {"39 alice k0", "29 alice k0 on0 w255"}, [](DispatchFixture &) { EXPECT_FALSE(zembrica->isHasVideoPlay("alice")); }},
    {"VideoOffNotWatched", true, nullptr, "alice", "video", 0, {}, nullptr},
    {"FileOnChairman", true, nullptr, "alice", "file", 1, {"14 alice k2", "29 alice k3 on1 w255"},
     [](DispatchFixture &f) {
         // The kind numbers differ between the messages: a document is k2 in 14 and 26 but k3 in
         // 29, and a screen is k3 and then k4. Audio is k1 in both.
         EXPECT_EQ(list(NameList::Document), names({"alice"}));
         EXPECT_EQ(f.events, (Log{"main:1118"}));
     }},
    {"SecondDocumentReplacesFirst", true, [](DispatchFixture &) { addTo(NameList::Document, "alice"); }, "bob",
     "file", 1, {"26 alice k2", "29 alice k3 on0 w255", "14 bob k2", "29 bob k3 on1 w255"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Document), names({"bob"})); }},
    {"FileOffAudience", false, [](DispatchFixture &) { addTo(NameList::Document, "alice"); }, "alice", "file", 0,
     {"26 alice k2"},
     [](DispatchFixture &f) {
         // The row is not a chairman's, so 26 goes out without a 29 after it.
         EXPECT_TRUE(list(NameList::Document).empty());
         // The number of clears is part of the expectation: the window is told twice to clear 2.
         EXPECT_EQ(f.window.calls, (std::vector<std::string>{"clear 2", "clear 2"}));
     }},
    {"ScreenOn", false, nullptr, "alice", "screen", 1, {"14 alice k3"},
     [](DispatchFixture &f) {
         // Here chairman is false, so the 14 stands alone; the chairman rows for the same kind add
         // a 29.
         EXPECT_EQ(list(NameList::Screen), names({"alice"}));
         // The name must travel inside the event itself, not just end up in the list.
         EXPECT_EQ(f.received.payload<ZEvent::Person>("main:1115").gbkName, QByteArray("alice"));
     }},
    {"SecondScreenReplacesFirst", true, [](DispatchFixture &) { addTo(NameList::Screen, "alice"); }, "bob",
     "screen", 1, {"26 alice k3", "29 alice k4 on0 w255", "14 bob k3", "29 bob k4 on1 w255"},
     [](DispatchFixture &) { EXPECT_EQ(list(NameList::Screen), names({"bob"})); }},
    {"ScreenOffChairman", true, [](DispatchFixture &) { addTo(NameList::Screen, "alice"); }, "alice", "screen",
     0, {"26 alice k3", "29 alice k4 on0 w255"},
     [](DispatchFixture &) { EXPECT_TRUE(list(NameList::Screen).empty()); }},
    {"UnknownKind", true, nullptr, "alice", "movie", 1, {}, nullptr},
};

// Empty because the rows carry all the variation; TEST_P and INSTANTIATE_TEST_SUITE_P need a class
// of this name to tie together.
class SwitchRowTest : public ::testing::TestWithParam<SwitchRow>
{
};

TEST_P(SwitchRowTest, ListsAndMessages)
{
    // The order matters: role, setup, clearing the log, the call, the drain, and then the
    // comparisons.
    const SwitchRow &row = GetParam();
    DispatchFixture f;
    // Set before the setup runs, so that whatever the setup calls already sees the row's role.
    zembrica->roomState().chairman = row.chairman ? 1 : 0;
    if (row.setup)
        row.setup(f);
    // Drops whatever the setup itself sent, leaving just the messages of the call under test to
    // compare.
    f.sent.clear();
    char name[Wire::kNameSize];
    setName(name, row.name);
    zembrica->SendUserListData(name, QString::fromLatin1(row.kind), row.on);
    // Comes before the checks because some of them read f.events and f.window.calls, which must be
    // complete by then.
    f.drain();
    EXPECT_EQ(f.sentText(), row.sends);
    if (row.check)
        row.check(f);
}

// The label becomes part of the test name, so labels must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Switch, SwitchRowTest, ::testing::ValuesIn(kSwitchRows),
                         [](const ::testing::TestParamInfo<SwitchRow> &info) { return std::string(info.param.label); });

// Without the chairman role the second name is refused and "a" stays. With the role there is room
// for "b" as well, but "c" would be the third and is dropped.
TEST(PlayLists, ChairmanListHoldsOneNameOrTwoForAChairman)
{
    DispatchFixture f;
    zembrica->AddChairManPlay("a");
    zembrica->AddChairManPlay("b");
    EXPECT_EQ(list(NameList::Chairman), names({"a"}));
    // The role changes while "a" is already listed; the entry is kept, and the larger limit
    // applies from the next add.
    zembrica->roomState().chairman = 1;
    zembrica->AddChairManPlay("b");
    zembrica->AddChairManPlay("c");
    EXPECT_EQ(list(NameList::Chairman), names({"a", "b"}));
    EXPECT_TRUE(zembrica->isHasChairManPlay("b"));
    zembrica->DeleteChairManPlay("a");
    EXPECT_FALSE(zembrica->isHasChairManPlay("a"));
}

TEST(PlayLists, NamesCompareAsTextWholeFieldsIncluded)
{
    DispatchFixture f;
    // A name of exactly 30 GBK bytes has no NUL and is kept whole.
    char full[Wire::kNameSize];
    // Fills all kNameSize bytes and leaves no terminator, so code that looks for a NUL without a
    // bound would read past the array.
    std::memset(full, 'x', sizeof(full));
    zembrica->AddAudioPlay(full);
    // Adding the same full field again must count as a duplicate. The size is asserted rather than
    // expected because the next line reads element 0.
    zembrica->AddAudioPlay(full);
    ASSERT_EQ(list(NameList::Audio).size(), 1u);
    EXPECT_EQ(list(NameList::Audio)[0].size(), Wire::kNameSize);
    EXPECT_TRUE(zembrica->isHasAudioPlay(full));
    // A shorter name that is just the beginning of the stored one must not match.
    EXPECT_FALSE(zembrica->isHasAudioPlay("xxxx"));
    zembrica->DeleteAudioPlay(full);
    EXPECT_TRUE(list(NameList::Audio).empty());
}

TEST(PlayLists, WatchedDocumentEndsWhenItsSharerIsDeleted)
{
    DispatchFixture f;
    addTo(NameList::Document, "alice");
    // Selecting is what makes the document the watched one; being in the list alone is not the
    // case tested here.
    zembrica->selectPlayer("alice", Wire::KindDocument); // now watched
    f.drain();
    // Selecting causes events and window calls of its own, so both logs are emptied before the
    // deletion that is being measured.
    f.received.clear();
    f.window.calls.clear();
    zembrica->DeleteFilePlay("alice");
    f.drain();
    EXPECT_EQ(f.events, (Log{"main:1119"}));
    EXPECT_EQ(f.window.calls, (std::vector<std::string>{"clear 2"}));
    f.received.clear();
    // Deleting a name that is not in the list must stay silent: no event follows.
    zembrica->DeleteScreenPlay("nobody");
    f.drain();
    EXPECT_EQ(f.events, Log{});
}

// Positions count from 0, so 1 is the second of two users. Both 2, just past the end, and -1 give
// a null QByteArray, which isNull() tells apart from one that is merely empty.
TEST(PlayLists, ReturnPlayerNameByPosition)
{
    DispatchFixture f;
    CPlayerData a{}, b{};
    setName(a.userName, "001a");
    setName(b.userName, "002b");
    zembrica->roomUserLists().setUsers({a, b});
    EXPECT_EQ(zembrica->returnPlayerName(1), QByteArray("002b"));
    EXPECT_TRUE(zembrica->returnPlayerName(2).isNull());
    EXPECT_TRUE(zembrica->returnPlayerName(-1).isNull());
}

} // namespace
