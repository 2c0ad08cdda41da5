// The movie stream's bytes on the wire: the settings block of message 65
// field by field, the video (66) and audio (67) messages, the sequence and
// the audio spacing, and what happens to codec extra data that does not
// fit its 100-byte field.
#include "moviefakes.h"
#include "SendMovieData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// Copies rather than casts, because offsets need not be aligned: a message's head starts at byte
// 9, so its field at offset 4 sits at byte 13. The value comes out in the host's byte order.
std::int32_t int32At(const char *bytes, int offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Each byte is one more than the last, modulo 256 through the cast, so a copy that is shifted or
// cut short fails the memcmp checks. counting(5, 200) gives 200 to 204.
std::vector<std::uint8_t> counting(int size, int start)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(start + i);
    return bytes;
}

// An avcC record of more than 100 bytes: one long parameter set.
std::vector<std::uint8_t> longAvcC()
{
    // 120 bytes are enough to push the record past the 100-byte field, yet under 256, since the
    // record below writes the high byte of this length as a constant 0.
    std::vector<std::uint8_t> sps(120, 0x11);
    sps[0] = 0x67;
    const std::vector<std::uint8_t> pps = {0x68, 0xCE, 0x3C, 0x80};
    // Eight bytes precede the parameter set, the last two being its 16-bit length, here 0 and 120.
    // The set therefore starts at offset 8, which the search in the long H.264 test relies on.
    std::vector<std::uint8_t> record = {1, 0x64, 0, 0x1F, 0xFF, 0xE1, 0, static_cast<std::uint8_t>(sps.size())};
    record.insert(record.end(), sps.begin(), sps.end());
    // One picture parameter set follows, again behind a 16-bit length. The whole record is 8 + 120
    // + 3 + 4 = 135 bytes.
    record.push_back(1);
    record.push_back(0);
    record.push_back(static_cast<std::uint8_t>(pps.size()));
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
}

} // namespace

TEST(MovieWire, CodecIdsAreThoseOfTheDemuxerLibraryRelease)
{
    // Both ends put these numbers on the wire: they must not move.
    EXPECT_EQ(AV_CODEC_ID_MPEG4, 12);
    EXPECT_EQ(AV_CODEC_ID_H264, 27);
    EXPECT_EQ(AV_CODEC_ID_HEVC, 173);
    EXPECT_EQ(AV_CODEC_ID_MP3, 86017);
    EXPECT_EQ(AV_CODEC_ID_AAC, 86018);
}

TEST(MovieWire, SettingsBlockLaysOutEachFieldAtItsOffset)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    const auto videoExtra = counting(40, 1);
    const auto audioExtra = counting(5, 200);
    sender.decode_init_video(AV_CODEC_ID_H264, 1280, 720, videoExtra.data(), 40);
    // The bit rate needs 33 bits here, so the test sees what a 4-byte field keeps of it:
    // 0x1'0001'F400 leaves 0x1F400, or 128000.
    sender.decode_init_audio(AV_CODEC_ID_AAC, 0x1'0001'F400LL, 48000, 2, audioExtra.data(), 5, 1024, 0x3);
    // Sent before the block is taken, so that the live video counter at offset 244 reads 1 and not
    // its starting value.
    sender.decode_video(counting(10, 0).data(), 10, 1);

    const auto block = sender.settingsBlock();
    ASSERT_EQ(block.size(), 256u);
    const char *b = block.data();
    EXPECT_EQ(int32At(b, 0), 27);
    EXPECT_EQ(int32At(b, 4), 0x1F400); // the bit rate's low 32 bits
    EXPECT_EQ(int32At(b, 8), 48000);
    EXPECT_EQ(int32At(b, 12), 2);
    EXPECT_EQ(int32At(b, 16), 86018);
    EXPECT_EQ(int32At(b, 20), 1280);
    EXPECT_EQ(int32At(b, 24), 720);
    EXPECT_EQ(std::memcmp(b + 28, videoExtra.data(), 40), 0);
    // The video bytes run from 1 to 40, none of them zero, so a zero here shows that the rest of
    // the field is padding and not leftover data.
    EXPECT_EQ(b[28 + 40], 0);
    // The size sits behind the full 100-byte field (28 + 100), however few bytes are used; the
    // audio size at 232 follows 132 + 100 in the same way.
    EXPECT_EQ(int32At(b, 128), 40);
    EXPECT_EQ(std::memcmp(b + 132, audioExtra.data(), 5), 0);
    EXPECT_EQ(int32At(b, 232), 5);
    EXPECT_EQ(int32At(b, 236), 1024);
    EXPECT_EQ(int32At(b, 240), 3);
    EXPECT_EQ(int32At(b, 244), 1); // one video packet sent
    EXPECT_EQ(static_cast<std::uint8_t>(b[252]), 1); // no audio packet yet
    EXPECT_EQ(b[253], 0);
    EXPECT_EQ(b[254], 0);
    EXPECT_EQ(b[255], 0);
}

TEST(MovieWire, AMovieWithoutSoundSendsZerosInTheAudioFields)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    const auto extra = counting(8, 1);
    // Fills the audio fields first; on a fresh sender they could be zero without
    // clearStreamSettings having done anything.
    sender.decode_init_audio(AV_CODEC_ID_AAC, 64000, 44100, 2, extra.data(), 8, 1024, 3);
    // The next movie has no audio stream.
    sender.clearStreamSettings();
    sender.decode_init_video(AV_CODEC_ID_H264, 320, 240, extra.data(), 8);
    const auto block = sender.settingsBlock();
    for (int offset : {4, 8, 12, 16})
        EXPECT_EQ(int32At(block.data(), offset), 0) << "offset " << offset;
    // Covers the audio extra data, its size, the frame size and the layout, and stops before 244,
    // where the live counters begin.
    for (int offset = 132; offset < 244; ++offset)
        ASSERT_EQ(block[static_cast<std::size_t>(offset)], 0) << "offset " << offset;
}

TEST(MovieWire, ReceiverReadsTheBlockUpToTheLiveCountersAndBoundsTheExtraSizes)
{
    std::array<char, 256> block{};
    // One size above the field and one below zero: 5000 must be read as 100 and -7 as 0, so that
    // neither can lead a copy outside the 100 bytes.
    const std::int32_t codec = 27, huge = 5000, negative = -7;
    const std::uint32_t layout = 0x80000003u;
    std::memcpy(block.data() + 0, &codec, 4);
    std::memcpy(block.data() + 128, &huge, 4);
    std::memcpy(block.data() + 232, &negative, 4);
    std::memcpy(block.data() + 240, &layout, 4);
    // Non-zero filler over the last 12 bytes, so the zero sequence and tick expected below prove
    // that parse leaves the sender's counters alone.
    std::memset(block.data() + 244, 0x7F, 12);
    const MovieSettings settings = MovieSettings::parse(block.data(), 256);
    EXPECT_EQ(settings.videoCodecId, 27);
    EXPECT_EQ(settings.videoExtraSize, 100);
    EXPECT_EQ(settings.audioExtraSize, 0);
    EXPECT_EQ(settings.audioChannelLayout, 0x80000003u);
    EXPECT_EQ(settings.videoSequence, 0);
    EXPECT_EQ(settings.lastAudioTickMs, 0);

    // A short block reads as zeros where it ends.
    const MovieSettings cut = MovieSettings::parse(block.data(), 2);
    EXPECT_EQ(cut.videoCodecId, 27 & 0xFFFF);
    // The 5000 written at offset 128 lies beyond the two bytes given, so the size is 0 here and
    // not the bounded 100.
    EXPECT_EQ(cut.videoExtraSize, 0);
}

TEST(MovieWire, VideoMessageCarriesHeadNameSequenceAndPacket)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    const auto packet = counting(33, 5);
    sender.decode_video(packet.data(), 33, 1);
    sender.decode_video(packet.data(), 33, 0);
    const auto messages = sink.messages(66);
    ASSERT_EQ(messages.size(), 2u);
    const std::vector<char> &m = messages[0];
    // 49 is the 9-byte message head plus the 40-byte movie head, which puts the packet at byte 49.
    // The length stored at offset 4 counts all of it, 82 bytes here.
    ASSERT_EQ(m.size(), 33u + 49u);
    EXPECT_EQ(int32At(m.data(), 0), 0x0000FFF9);
    EXPECT_EQ(int32At(m.data(), 4), 33 + 49);
    EXPECT_EQ(static_cast<std::uint8_t>(m[8]), 66);
    const char *head = m.data() + 9;
    EXPECT_EQ(static_cast<std::uint8_t>(head[0]), 0x04);
    EXPECT_EQ(static_cast<std::uint8_t>(head[1]), 0x4B);
    EXPECT_EQ(head[2], 0);
    EXPECT_EQ(head[3], 1);
    // The sequence starts at 1, not 0, and rises by one per video packet whether or not it is a
    // key frame; the second message carries 2.
    EXPECT_EQ(int32At(head, 4), 1);
    EXPECT_EQ(std::string(head + 8), "chair");
    EXPECT_EQ(head[8 + 5], 0);
    EXPECT_EQ(head[38], 0);
    EXPECT_EQ(head[39], 0);
    EXPECT_EQ(std::memcmp(head + 40, packet.data(), 33), 0);
    EXPECT_EQ(messages[1][9 + 3], 0);
    EXPECT_EQ(int32At(messages[1].data() + 9, 4), 2);
}

TEST(MovieWire, AudioMessagesCarryTheSpacingToThePreviousPacket)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    int now = 1000000;
    sender.setTickSource([&now] { return now; });
    const auto packet = counting(20, 9);
    // The delay byte holds the milliseconds since the previous packet modulo 256: 300 gives 44 and
    // 256 gives 0. The first packet has no predecessor and gives 0, although the clock already
    // stands at 1000000.
    const struct {
        int afterMs;
        int delayByte;
    } steps[] = {{0, 0}, {300, 44}, {200, 200}, {21, 21}, {256, 0}};
    for (const auto &step : steps) {
        // The clock moves before the send, so each step's spacing belongs to the packet sent in
        // that same step.
        now += step.afterMs;
        sender.decode_audio(packet.data(), 20, 20, 0);
    }
    const auto messages = sink.messages(67);
    ASSERT_EQ(messages.size(), std::size(steps));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const char *head = messages[i].data() + 9;
        EXPECT_EQ(static_cast<std::uint8_t>(head[0]), 0x03);
        EXPECT_EQ(static_cast<std::uint8_t>(head[1]), 0x4B);
        EXPECT_EQ(static_cast<std::uint8_t>(head[2]), steps[i].delayByte) << "packet " << i;
        EXPECT_EQ(head[3], 0);
        // In an audio head this field holds the packet's size, where a video head has its
        // sequence.
        EXPECT_EQ(int32At(head, 4), 20);
        EXPECT_EQ(std::string(head + 8), "chair");
        EXPECT_EQ(std::memcmp(head + 40, packet.data(), 20), 0);
    }
    const MovieSettings settings = sender.settings();
    EXPECT_EQ(settings.firstAudio, 0);
    // The tick kept is that of the last packet sent: 1000000 + 300 + 200 + 21 + 256 = 1000777.
    EXPECT_EQ(settings.lastAudioTickMs, now);
}

TEST(MovieWire, ExtraDataThatFitsTravelsWhole)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    // Exactly the size of the field, the largest extra data that is neither cut nor moved into the
    // stream.
    const auto extra = counting(100, 3);
    sender.decode_init_video(AV_CODEC_ID_H264, 320, 240, extra.data(), 100);
    const MovieSettings settings = sender.settings();
    EXPECT_EQ(settings.videoExtraSize, 100);
    EXPECT_EQ(std::memcmp(settings.videoExtra.data(), extra.data(), 100), 0);
}

TEST(MovieWire, LongH264ExtraDataIsSentInTheStreamWithSizeZero)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    const auto avcC = longAvcC();
    ASSERT_GT(avcC.size(), 100u);
    sender.decode_init_video(AV_CODEC_ID_H264, 320, 240, avcC.data(), static_cast<int>(avcC.size()));
    EXPECT_EQ(sender.settings().videoExtraSize, 0);
    EXPECT_EQ(sender.settings().videoExtra[0], 0);

    // A key frame in length-prefixed form leaves as Annex-B with the
    // parameter sets in front.
    const std::vector<std::uint8_t> idr = {0, 0, 0, 5, 0x65, 0x88, 0x84, 0x00, 0x33};
    sender.decode_video(idr.data(), static_cast<int>(idr.size()), 1);
    const auto messages = sink.messages(66);
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<char> &m = messages[0];
    const auto *packet = reinterpret_cast<const std::uint8_t *>(m.data() + 49);
    const int size = static_cast<int>(m.size()) - 49;
    // The two parameter sets and the frame alone make 120 + 4 + 5 bytes; the start codes between
    // them must make the packet longer still.
    ASSERT_GT(size, 120 + 4 + 5);
    const std::vector<std::uint8_t> startCode = {0, 0, 0, 1};
    // Annex-B allows a start code of three or four bytes, so either form is accepted.
    EXPECT_TRUE(std::equal(startCode.begin(), startCode.end(), packet) || (packet[0] == 0 && packet[1] == 0 && packet[2] == 1));
    // std::search returns the end of the range when nothing matches, so a result other than the
    // end means all 120 bytes were found in one piece.
    EXPECT_NE(std::search(packet, packet + size, avcC.begin() + 8, avcC.begin() + 8 + 120), packet + size)
        << "the parameter set travels in the packet";
    EXPECT_EQ(m[9 + 3], 1) << "still a key frame";
}

TEST(MovieWire, LongExtraDataOfOtherCodecsIsCutToItsFieldAndTheSizeSaysSo)
{
    RecordingMovieSink sink;
    CSendMovieData sender(sink);
    const auto extra = counting(150, 1);
    sender.decode_init_audio(AV_CODEC_ID_AAC, 64000, 48000, 2, extra.data(), 150, 1024, 3);
    sender.decode_init_video(AV_CODEC_ID_MPEG4, 320, 240, extra.data(), 150);
    const MovieSettings settings = sender.settings();
    EXPECT_EQ(settings.audioExtraSize, 100);
    EXPECT_EQ(std::memcmp(settings.audioExtra.data(), extra.data(), 100), 0);
    // The size must be the 100 bytes that travel, not the original 150, or a reader trusting it
    // would run past the field.
    EXPECT_EQ(settings.videoExtraSize, 100);
    EXPECT_EQ(std::memcmp(settings.videoExtra.data(), extra.data(), 100), 0);
}
