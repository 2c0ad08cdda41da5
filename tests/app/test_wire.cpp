// Byte offsets of the fixed records, checked against the protocol's tables
// (not against the structs themselves).
#include "wire.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {
// One row of the layout table. The actual offset comes from the compiler through offsetof, while
// the expected one is a number typed by hand, so a changed field width or packing shows up as a
// difference. The name serves the failure message only.
struct FieldOffset {
    const char *field;
    std::size_t actual;
    std::size_t expected;
};

class RecordLayout : public ::testing::TestWithParam<FieldOffset> {};

TEST_P(RecordLayout, FieldStartsAtProtocolOffset)
{
    EXPECT_EQ(GetParam().actual, GetParam().expected) << GetParam().field;
}

// Stringizes both names and lets the adjacent literals join, so AT(CMsgHead, type, 8) yields the
// name CMsgHead.type, the offsetof for that member and 8.
#define AT(record, member, offset) FieldOffset{#record "." #member, offsetof(record, member), offset}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordLayout,
    ::testing::Values(
        AT(CMsgHead, totalLength, 4), AT(CMsgHead, type, 8),
        AT(CUserNameData, password, 30), AT(CUserNameData, role, 60),
        AT(CUserLoginData, userName, 4), AT(CUserLoginData, kind, 34), AT(CUserLoginData, reserved, 35),
        AT(CRoomData, userCountOrUserId, 4), AT(CRoomData, roomName, 8), AT(CRoomData, passwordMarker, 38),
        AT(CRoomData, password, 68), AT(CRoomData, endOfList, 98),
        AT(CPlayerData, userName, 4), AT(CPlayerData, flag, 34),
        AT(CControlMessage, byte3, 3), AT(CControlMessage, roomId, 4), AT(CControlMessage, firstName, 8),
        AT(CControlMessage, recordingPermission, 38), AT(CControlMessage, chatSound, 40),
        AT(CControlMessage, secondName, 43),
        AT(CChairmanSelection, userName, 4), AT(CChairmanSelection, on, 34), AT(CChairmanSelection, window, 35),
        AT(CChairmanNewcomerSelection, newcomer, 30), AT(CChairmanNewcomerSelection, on, 60),
        AT(CChairmanNewcomerSelection, kind, 64), AT(CChairmanNewcomerSelection, window, 68),
        AT(CShortRequest, answer, 3), AT(CShortRequest, userName, 8),
        AT(CInterfaceState, roomId, 32), AT(CInterfaceState, tileCount, 36), AT(CInterfaceState, fullScreen, 40),
        AT(CInterfaceState, page, 44),
        AT(CRoomModeData, chairmanControl, 4), AT(CRoomModeData, recordingPermission, 8),
        AT(CRoomModeData, chatSound, 12),
        AT(CChatHead, sender, 30), AT(CChatHead, roomId, 60), AT(CChatHead, textLength, 64),
        AT(CRoomAssigned, userId, 4), AT(CRoomAssigned, roomName, 8),
        AT(CFileDataPacketHead, fileName, 1), AT(CFileDataPacketHead, text1, 101),
        AT(CFileDataPacketHead, text2, 216), AT(CFileDataPacketHead, text3, 317), AT(CFileDataPacketHead, tail, 448),
        AT(CFileShareDataPacketHead, roomName, 100), AT(CFileShareDataPacketHead, text1, 200),
        AT(CFileShareDataPacketHead, text2, 300), AT(CFileShareDataPacketHead, fileSize, 400),
        AT(CFileShareDataPacketHead, status, 404)));

TEST(Frame, EmptyPayloadIsAWholeMessageOfNineBytes)
{
    // A null payload goes with length zero, leaving the head alone as the message.
    const std::vector<char> frame = Wire::buildFrame(Wire::KeepAlive, nullptr, 0);
    // Bytes 4 to 7 hold the total length with the low byte first, here 9, and byte 8 holds the
    // type, as the CMsgHead rows above place them.
    const std::vector<char> expected{'\xF9', '\xFF', 0, 0, 9, 0, 0, 0, 72};
    EXPECT_EQ(frame, expected);
}

TEST(Frame, KeepAliveCarriesOneByteAndTotalTen)
{
    const char reserved = 0;
    const std::vector<char> frame = Wire::buildFrame(Wire::KeepAlive, &reserved, 1);
    // Nine head bytes plus one of payload. The size is asserted first because frame[4] is read
    // next.
    ASSERT_EQ(frame.size(), 10u);
    EXPECT_EQ(frame[4], 10);
}

TEST(Records, FreshFileHeadsAreMarkedAndZeroed)
{
    CFileDataPacketHead notice;
    // Read as unsigned char, since a signed char holding this marker would compare as -1, not
    // 0xFF.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&notice);
    EXPECT_EQ(bytes[0], 0xFF);
    // Byte 0 is the marker, so the zero check starts at 1. The assertion stops at the first bad
    // byte instead of reporting each one.
    for (std::size_t i = 1; i < sizeof(notice); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(Records, ShortPayloadReadsMissingBytesAsZero)
{
    // Four bytes of userId, low byte first, then two of userName. The payload ends at byte 6, so
    // userName[2] is the first byte it lacks, and flag at offset 34 lies far beyond it.
    const char payload[6] = {7, 0, 0, 0, 'a', 'b'};
    const CPlayerData record = Wire::readRecord<CPlayerData>(payload, sizeof(payload));
    EXPECT_EQ(record.userId, 7);
    EXPECT_EQ(record.userName[0], 'a');
    EXPECT_EQ(record.userName[2], 0);
    EXPECT_EQ(record.flag, 0);
}
} // namespace
