// The session's two cameras: the local one (VideoDevice) it keeps and
// releases, and the network camera (COnvif) that replaces it while open.
#include "zembrica.h"

#include "gbktext.h"
#include "videodevice.h"

void Zembrica::CloseV4L2Device()
{
    if (!cameraDevice)
        return;
    // The release is complete (thread joined, buffers unmapped, node
    // closed) before the device is forgotten: only then may another open
    // the same node.
    cameraDevice->release();
    delete cameraDevice;
    cameraDevice = nullptr;
}

int Zembrica::openCamera(int cameraIndex, int width, int height, int fps, int quality)
{
    CloseV4L2Device();
    // Two type-12 sequences would reach the room at once.
    if (networkCamera_.isOpen())
        return -1;
    cameraDevice = new VideoDevice(cameraHost_, cameraIndex, width, height, fps, quality);
    return cameraDevice->OpenV4L2VideoDevice();
}

void Zembrica::stopCameraCapture()
{
    if (cameraDevice)
        cameraDevice->stop_capturing();
}

bool Zembrica::AddHasNoVideo(const char *name)
{
    return playLists_.add(NameList::NoVideo, GbkText::readField(name, Wire::kNameSize));
}

void Zembrica::closeCameras()
{
    networkCamera_.exit();
    CloseV4L2Device();
}
