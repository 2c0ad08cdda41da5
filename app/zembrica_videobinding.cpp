// Remote video bound to the video windows 0-28.
#include "zembrica.h"

std::vector<std::pair<QByteArray, int>> Zembrica::chairmanVideoSelections() const
{
    std::vector<std::pair<QByteArray, int>> selections;
    // Filled from nameToDecoder once decoders are bound to windows.
    return selections;
}

void Zembrica::SendChairmanSendTextLine(const char *)
{
    // Looks at the first window whose decoder is bound to a user; nothing is
    // bound before the video channel binds decoders.
}
