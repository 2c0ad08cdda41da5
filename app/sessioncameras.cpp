#include "sessioncameras.h"

#include "videodevice.h"

SessionCameras::SessionCameras(CameraHost &host, NetworkCameraHost &networkHost)
    : host_(host)
    , network_(networkHost)
{
}

SessionCameras::~SessionCameras() = default;

void SessionCameras::closeLocalCamera()
{
    if (!local_)
        return;
    // The release is complete (thread joined, buffers unmapped, node
    // closed) before the device is forgotten: only then may another open
    // the same node.
    local_->release();
    local_.reset();
}

int SessionCameras::openCamera(int cameraIndex, int width, int height, int fps, int quality)
{
    closeLocalCamera();
    // Two type-12 sequences would reach the room at once.
    if (network_.isOpen())
        return -1;
    local_ = std::make_unique<VideoDevice>(host_, cameraIndex, width, height, fps, quality);
    return local_->OpenV4L2VideoDevice();
}

void SessionCameras::stopCameraCapture()
{
    if (local_)
        local_->stop_capturing();
}

void SessionCameras::closeCameras()
{
    network_.exit();
    closeLocalCamera();
}
