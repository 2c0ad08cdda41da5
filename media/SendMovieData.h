#pragma once

// The chairman's side of the movie stream: the stream's parameters (the
// settings block of message 65) and every compressed packet the player
// reads, sent to the room as message 66 (video) or 67 (audio) before the
// player decodes it. Nothing is re-encoded.
//
// Threads: decode_init_* run on the player's reader thread, decode_video on
// its video thread, decode_audio on SDL's audio thread; the settings are
// read on the GUI thread. The fields are guarded by one mutex; the sends go
// out through the owner's sink, which serialises them.

#include "wireframe.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct AVBSFContext;

#pragma pack(push, 1)
// 40 bytes in front of every packet of messages 66 and 67.
struct CMovieHead {
    std::uint8_t marker;         // 0x04 video, 0x03 audio
    std::uint8_t kind;           // 0x4B
    std::uint8_t delay;          // audio: ms since the previous audio packet, low 8 bits
    std::uint8_t key;            // video: 1 for a key frame
    std::int32_t sequenceOrSize; // video: sequence number; audio: the packet size
    char senderName[30];         // GBK, NUL-padded
    std::uint8_t reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(CMovieHead) == 40);

namespace MovieWire {
inline constexpr int kHeadSize = 40;
inline constexpr std::uint8_t kVideoMarker = 0x04;
inline constexpr std::uint8_t kAudioMarker = 0x03;
inline constexpr std::uint8_t kKind = 0x4B;
inline constexpr int kSettingsSize = 256;
// Receivers read the block up to here (the sender's live counters follow).
inline constexpr int kSettingsReadSize = 244;
inline constexpr int kExtraSize = 100;
// Message 65: the short request record, then the settings block.
inline constexpr int kSettingsMessageSize = Wire::kHeadSize + 40 + kSettingsSize;
} // namespace MovieWire

// The movie settings block, in the order it travels (256 bytes, written
// and read field by field, little-endian).
struct MovieSettings {
    std::int32_t videoCodecId = 0;
    std::int32_t audioBitRate = 0; // bits per second, low 32 bits
    std::int32_t audioSampleRate = 0;
    std::int32_t audioChannels = 0;
    std::int32_t audioCodecId = 0;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::array<std::uint8_t, MovieWire::kExtraSize> videoExtra{};
    std::int32_t videoExtraSize = 0;
    std::array<std::uint8_t, MovieWire::kExtraSize> audioExtra{};
    std::int32_t audioExtraSize = 0;
    std::int32_t audioFrameSize = 0;
    std::uint32_t audioChannelLayout = 0; // mask, low 32 bits
    std::int32_t videoSequence = 0;
    std::int32_t lastAudioTickMs = 0;
    std::uint8_t firstAudio = 1;

    std::array<char, MovieWire::kSettingsSize> serialize() const;
    // Reads the first 244 bytes of a received block (missing bytes read as
    // zero); the extra-data sizes are kept within their fields.
    static MovieSettings parse(const char *block, int length);
    // The stream fields equal (the live counters are not compared).
    bool sameStreams(const MovieSettings &other) const;
};

// Why a movie is not played to the room (None: it may be).
enum class MovieRefusal { None = 0, OverBitRate, OverSize };

// What the movie player needs of its owner (the session in the program).
// Safe from any thread; nothing here waits for the GUI thread.
class MovieSink
{
public:
    virtual ~MovieSink() = default;
    // Sends one framed message whole; the bytes sent, 0 when nothing went out.
    virtual int sendMessage(const char *data, int size) = 0;
    // The own name as the room knows it (30 GBK bytes).
    virtual Wire::NameField senderName() const = 0;
    // The movie request to the room (message 63): the video decoder is open.
    virtual void askRoom() = 0;
    // The movie is over the room's limits (events 1131 and 1132).
    virtual void refuseMovie(MovieRefusal reason) = 0;
};

class CSendMovieData
{
public:
    explicit CSendMovieData(MovieSink &sink);
    virtual ~CSendMovieData();
    CSendMovieData(const CSendMovieData &) = delete;
    CSendMovieData &operator=(const CSendMovieData &) = delete;

    // The opened decoders' parameters. Extra data that does not fit its
    // 100-byte field: an H.264 or HEVC stream is sent in Annex-B form (its
    // parameter sets travel in the packets) with size 0; any other is cut
    // to the field, and the size says what was copied.
    void decode_init_video(int codecId, int width, int height, const std::uint8_t *extra, int extraSize);
    void decode_init_audio(int codecId, std::int64_t bitRate, int sampleRate, int channels,
                           const std::uint8_t *extra, int extraSize, int frameSize, std::uint64_t channelLayout);
    // A new movie: the stream fields go back to zero (a stream the file does
    // not have is sent as zeros); the live counters carry on.
    void clearStreamSettings();

    // One video packet as message 66 (the sequence advances first); 1.
    int decode_video(const std::uint8_t *packet, int size, int key);
    // One audio packet as message 67, lengthField in head bytes 4-7; 1.
    int decode_audio(const std::uint8_t *packet, int size, int lengthField, int ignored);

    // Wall-clock milliseconds, truncated to 32 bits.
    static int XTickCount();
    // Where decode_audio reads the time (XTickCount unless a test sets a clock).
    void setTickSource(std::function<int()> tickSource);

    MovieSettings settings() const;
    std::array<char, MovieWire::kSettingsSize> settingsBlock() const;

protected:
    MovieSink &sink_;

private:
    // A head of that marker, signed with the own name.
    CMovieHead makeHead(std::uint8_t marker) const;
    void sendVideoPacket(const std::uint8_t *packet, int size, bool key);
    void send(std::uint8_t type, const CMovieHead &head, const std::uint8_t *packet, int size);
    void closeAnnexB();

    mutable std::mutex mutex_;
    MovieSettings settings_;
    std::function<int()> tickSource_;
    // Video packets rewritten to Annex-B (video thread only, set at opening).
    AVBSFContext *annexB_ = nullptr;
};

namespace MovieWire {
// Message 66 or 67 as it travels: frame head, movie head, packet.
std::vector<char> buildPacketMessage(std::uint8_t type, const CMovieHead &head, const std::uint8_t *packet, int size);
// A received 66 or 67 payload split into head and packet; false when it is
// shorter than the head.
struct PacketPayload {
    CMovieHead head;
    const char *packet = nullptr;
    int packetSize = 0;
};
bool readPacketPayload(const char *payload, int length, PacketPayload *out);
} // namespace MovieWire
