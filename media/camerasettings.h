#pragma once

// How the camera settings' texts ("quality", "fb") read as numbers, the
// same for every place that opens the camera.

#include <QSize>
#include <QString>
#include <QStringList>

namespace CameraSettings {

// The picture sizes the settings offer, as written.
QStringList offeredSizes();
// "352*288", "640*480", "720*576", "1280*720", "1920*1080" as written; an
// empty text 352 x 288; any other text 1920 x 1080, the largest the rest of
// the system handles.
QSize pictureSize(const QString &text);
// The text of a size when it is one of the offered ones, else empty.
QString sizeText(int width, int height);
// Encoder quality level: "高质量" 3, "中质量" 4, "低质量" 5, an empty text
// levelWhenEmpty, any other text 5.
int qualityLevel(const QString &text, int levelWhenEmpty);

} // namespace CameraSettings
