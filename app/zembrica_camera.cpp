// The session's cameras (sessioncameras.h) as the Parts name them.
#include "zembrica.h"

#include "gbktext.h"

void Zembrica::CloseV4L2Device()
{
    cameras_.closeLocalCamera();
}

bool Zembrica::AddHasNoVideo(const char *name)
{
    return playLists_.add(NameList::NoVideo, GbkText::readField(name, Wire::kNameSize));
}
