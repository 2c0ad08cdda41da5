// Who receives which stream of a room and who may send it: the simulated
// server's decisions from the members' selections, the chairman's
// impositions, the room's mode and the floor.
#include "roomrouting.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRoom = 1;
// The flag marks a chairman; only chair has it.
const RoomRouting::Member alice{"alice", false};
const RoomRouting::Member bob{"bob", false};
const RoomRouting::Member chair{"chair", true};
// Holds copies of the three above, so it must be defined after them. gateOpen gets it as the list
// of possible receivers.
const std::vector<RoomRouting::Member> room{alice, bob, chair};

TEST(RoomRouting, AStreamGoesOnlyToWhoSelectedItAndVideoStartsAtAKeyFrame)
{
    RoomRouting routing;
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Audio, false));
    // gateOpen answers whether a member may send a stream at all, deliver whether one packet goes
    // to one viewer. Both start closed.
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Video, room));

    // The viewer comes first and the source second here, while deliver takes the source first.
    routing.select(kRoom, "bob", "alice", RoomRouting::Video);
    EXPECT_TRUE(routing.gateOpen(kRoom, alice, RoomRouting::Video, room));
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, false)) << "before the key frame";
    // deliver remembers that bob has had his key frame, which is why the same call with false
    // succeeds next. The order of these calls matters.
    EXPECT_TRUE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, true));
    EXPECT_TRUE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, false));
    EXPECT_FALSE(routing.deliver(kRoom, alice, "chair", RoomRouting::Video, true)) << "chair did not select";

    // Unselected and selected again: a key frame first again.
    routing.unselect(kRoom, "bob", "alice", RoomRouting::Video);
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, true));
    routing.select(kRoom, "bob", "alice", RoomRouting::Video);
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, false));
    EXPECT_TRUE(routing.deliver(kRoom, alice, "bob", RoomRouting::Video, true));

    // Nobody selects his own stream.
    routing.select(kRoom, "alice", "alice", RoomRouting::Audio);
    // The selection of his own stream is the only one for this audio, so it must not count as a
    // receiver.
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
}

TEST(RoomRouting, TheChairmansImpositionReachesEverybodyUntilLifted)
{
    RoomRouting routing;
    // No one selects anything in this test, so what is delivered comes from the imposition alone.
    routing.impose(kRoom, "alice", RoomRouting::Audio, true, 255);
    for (const char *viewer : {"bob", "chair"})
        EXPECT_TRUE(routing.deliver(kRoom, alice, viewer, RoomRouting::Audio, false)) << viewer;
    EXPECT_FALSE(routing.deliver(kRoom, alice, "alice", RoomRouting::Audio, false));
    // With the imposition gone no receiver is left, so the gate closes as well.
    routing.impose(kRoom, "alice", RoomRouting::Audio, false, 255);
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Audio, false));
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
}

TEST(RoomRouting, UnderChairmanControlTheChairmanAndTheFloorSpeakAndTheChairmansPicturesGoOut)
{
    RoomRouting routing;
    // Bob selects both voices beforehand, so a refusal below comes from the mode and not from a
    // missing selection.
    for (const char *source : {"alice", "chair"})
        routing.select(kRoom, "bob", source, RoomRouting::Audio);
    routing.setChairmanControl(kRoom, true);
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
    EXPECT_FALSE(routing.deliver(kRoom, alice, "bob", RoomRouting::Audio, false));
    EXPECT_TRUE(routing.gateOpen(kRoom, chair, RoomRouting::Audio, room));
    // The chairman shows her camera: that goes out, her voice does not.
    routing.impose(kRoom, "alice", RoomRouting::Video, true, 0);
    // An imposed voice still needs the floor under chairman control; only imposed pictures pass
    // without it.
    routing.impose(kRoom, "alice", RoomRouting::Audio, true, 255);
    EXPECT_TRUE(routing.gateOpen(kRoom, alice, RoomRouting::Video, room));
    EXPECT_FALSE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
    routing.setFloor(kRoom, "alice", true);
    EXPECT_TRUE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room));
    EXPECT_TRUE(routing.deliver(kRoom, alice, "bob", RoomRouting::Audio, false));
    // The floor is taken back before the mode ends, so the open gate below is owed to free mode
    // alone.
    routing.setFloor(kRoom, "alice", false);
    routing.setChairmanControl(kRoom, false);
    EXPECT_TRUE(routing.gateOpen(kRoom, alice, RoomRouting::Audio, room)) << "free mode";
}

TEST(RoomRouting, ALeaverForgetsHisSelectionsAndTheOthersOfHimButNotTheImpositions)
{
    RoomRouting routing;
    routing.select(kRoom, "bob", "alice", RoomRouting::Audio);
    routing.select(kRoom, "alice", "bob", RoomRouting::Audio);
    routing.impose(kRoom, "alice", RoomRouting::Video, true, 3);
    // Drops selections in both directions, those alice made and those others made of her.
    // Impositions go by the source's name and outlive her leaving.
    routing.left(kRoom, "alice");
    EXPECT_FALSE(routing.receives(kRoom, "bob", "alice", RoomRouting::Audio));
    EXPECT_FALSE(routing.receives(kRoom, "alice", "bob", RoomRouting::Audio));
    EXPECT_TRUE(routing.receives(kRoom, "bob", "alice", RoomRouting::Video));
    const std::vector<RoomRouting::Imposition> impositions = routing.impositions(kRoom);
    ASSERT_EQ(impositions.size(), 1u);
    EXPECT_EQ(impositions[0].source, QByteArray("alice"));
    EXPECT_EQ(impositions[0].stream, RoomRouting::Video);
    EXPECT_EQ(impositions[0].window, 3);
    // A room the routing has never heard of gives an empty list.
    EXPECT_TRUE(RoomRouting().impositions(kRoom).empty());
}

TEST(RoomRouting, KindsAndMessagesMapOntoStreams)
{
    struct Case {
        int message, chairmanKind, stream, allow, stop;
    };
    // Each row ties a message type and a chairman's kind to one stream and its pair of gate
    // messages, allow first. The screen stream, for example, has message 32, kind 4, allow 36 and
    // stop 37. Kinds have a gap at 2, so they cannot stand in for a running index.
    for (const Case &c : {Case{12, 0, RoomRouting::Video, 20, 21}, Case{13, 1, RoomRouting::Audio, 22, 23},
                          Case{38, 3, RoomRouting::Document, 34, 35}, Case{32, 4, RoomRouting::Screen, 36, 37}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RoomRouting::streamOfMessage(c.message), c.stream);
        EXPECT_EQ(RoomRouting::streamOfChairmanKind(c.chairmanKind), c.stream);
        EXPECT_EQ(RoomRouting::gateMessages(c.stream)[0], c.allow);
        EXPECT_EQ(RoomRouting::gateMessages(c.stream)[1], c.stop);
    }
    // Kind 5 and message 25 belong to no stream and give -1.
    EXPECT_EQ(RoomRouting::streamOfChairmanKind(5), -1);
    EXPECT_EQ(RoomRouting::streamOfMessage(25), -1);
}

TEST(RoomRouting, TheLastAnnouncementOfEachKindIsKept)
{
    RoomRouting routing;
    routing.announce("alice", 0, "video off");
    routing.announce("alice", 0, "video on");
    routing.announce("alice", 1, "audio on");
    routing.announce("bob", 0, "bob's");
    // The second announcement of kind 0 replaces the first, kind 1 stands beside it, and what bob
    // announced stays out.
    const std::vector<QByteArray> kept = routing.announcementsOf("alice");
    EXPECT_EQ(kept, (std::vector<QByteArray>{"video on", "audio on"}));
}

} // namespace
