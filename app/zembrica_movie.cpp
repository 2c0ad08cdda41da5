// The movie stream in the session: the dispatcher's messages 63 to 67, the
// movie senders of the meeting window (64, 65, 68) and the movie output.
#include "zembrica.h"

#include "audiooutput.h"
#include "gbktext.h"
#include "receivemoviedata.h"
#include "customevents.h"
#include "wire.h"

#include <cstring>

void Zembrica::dealMovieMessage(std::uint8_t type, const char *payload, int length)
{
    switch (type) {
    case Wire::MovieRequest: {
        // The name is the one the chairman gave: his own when he offers the
        // movie to the room, the newcomer's when he offers it to one who
        // came in while it plays. Addressed by the own name, the offer is
        // the room's chairman's: he is the one to answer and to take the
        // stream from.
        const CShortRequest request = Wire::readRecord<CShortRequest>(payload, length);
        QByteArray requester = GbkText::readField(request.userName, Wire::kNameSize);
        if (requester.isEmpty() || requester == GbkText::readField(ownName().data(), Wire::kNameSize)) {
            const QByteArray chairmanName = roomChairman();
            if (!chairmanName.isEmpty())
                requester = chairmanName;
        }
        // A newcomer's window may not exist yet when the offer comes.
        movie_.offer(requester, [this](const QByteArray &name) {
            return postToMainWindow(ZEvent::MovieRequest, ZEvent::Person{name});
        });
        break;
    }
    case Wire::MovieAnswer: {
        // A member accepted: the window answers with the settings of its player.
        const CShortRequest request = Wire::readRecord<CShortRequest>(payload, length);
        const QByteArray member(request.userName, Wire::kNameSize);
        queueToMainWindow([member](SessionWindow *window) { window->SendReturnMovieSetting(member.constData()); });
        break;
    }
    case Wire::MovieSettings: {
        // The settings block follows the 40-byte request record. Taken only
        // when this client asked for the stream (it sent 64).
        const int recordSize = static_cast<int>(sizeof(CShortRequest));
        const char *block = payload + std::min(length, recordSize);
        const int blockLength = std::max(0, length - recordSize);
        if (!movie_.receiver().applySettings(block, blockLength))
            break;
        const int sampleRate = movie_.receiver().sampleRate();
        if (sampleRate > 0)
            movie_.setSampleRate(sampleRate);
        postToMainWindow(ZEvent::MovieSettings);
        break;
    }
    case Wire::MovieVideo:
    case Wire::MovieAudio:
        movie_.receiver().receivePacket(type, payload, length);
        break;
    default:
        break;
    }
}

QByteArray Zembrica::movieRequester() const
{
    return movie_.requester();
}

void Zembrica::setMovieRequester(const QByteArray &gbkName)
{
    movie_.setRequester(gbkName);
}

QByteArray Zembrica::roomChairman() const
{
    const QByteArray own = GbkText::readField(ownName().data(), Wire::kNameSize);
    for (const QByteArray &name : playLists_.names(NameList::Chairman)) {
        if (name != own)
            return name;
    }
    return QByteArray();
}

void Zembrica::askWaitingMovieOffer()
{
    movie_.askWaitingOffer([this](const QByteArray &name) {
        return postToMainWindow(ZEvent::MovieRequest, ZEvent::Person{name});
    });
}

void Zembrica::sendShortRequest(std::uint8_t type, int answer, const QByteArray &gbkName)
{
    CShortRequest request{};
    request.roomIdLow = static_cast<std::uint8_t>(roomState_.roomId & 0xFF);
    request.answer = static_cast<std::uint8_t>(answer);
    GbkText::writeFieldBytes(request.userName, Wire::kNameSize, gbkName);
    SendDataType(reinterpret_cast<const char *>(&request), sizeof(request), type);
}

void Zembrica::sendMovieSettings(const char *member, const std::array<char, MovieWire::kSettingsSize> &block)
{
    CShortRequest request{};
    request.roomIdLow = static_cast<std::uint8_t>(roomState_.roomId & 0xFF);
    if (member)
        std::memcpy(request.userName, member, Wire::kNameSize);
    std::vector<char> payload(sizeof(request) + block.size());
    std::memcpy(payload.data(), &request, sizeof(request));
    std::memcpy(payload.data() + sizeof(request), block.data(), block.size());
    SendDataType(payload.data(), static_cast<int>(payload.size()), Wire::MovieSettings);
}

void Zembrica::openMovieOutput(int sampleRate)
{
    // GUI thread.
    if (sampleRate <= 0)
        sampleRate = movie_.sampleRate();
    audioRoom_.openMovieOutput(sampleRate);
}

bool Zembrica::playMovieSound(const char *pcm, int bytes)
{
    return audioRoom_.withOutput(2, [pcm, bytes](audiooutput &output) { output.writeFrame(pcm, bytes); });
}
