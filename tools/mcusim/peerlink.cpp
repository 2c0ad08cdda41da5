#include "peerlink.h"

#include "gbktext.h"
#include "wire.h"

namespace PeerLink {

QByteArray addressee(bool fromChairman, const QByteArray &payload)
{
    if (!fromChairman)
        return QByteArray();
    const CControlMessage request = Wire::readRecord<CControlMessage>(payload.constData(), payload.size());
    return GbkText::readField(request.firstName, Wire::kNameSize);
}

} // namespace PeerLink
