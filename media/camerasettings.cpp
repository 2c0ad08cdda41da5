/*
 * Reads the settings' texts by exact match; sizes go both ways through one ordered list, so a text
 * from sizeText reads back as the same size.
 */
#include "camerasettings.h"

namespace CameraSettings {

QStringList offeredSizes()
{
    // Order matters: pictureSize takes the first entry for an empty text and the last for an
    // unknown one.
    return {QStringLiteral("352*288"), QStringLiteral("640*480"), QStringLiteral("720*576"),
            QStringLiteral("1280*720"), QStringLiteral("1920*1080")};
}

QSize pictureSize(const QString &text)
{
    const QStringList sizes = offeredSizes();
    QString chosen = text.isEmpty() ? sizes.first() : text;
    if (!sizes.contains(chosen))
        chosen = sizes.last();
    return QSize(chosen.section(QLatin1Char('*'), 0, 0).toInt(), chosen.section(QLatin1Char('*'), 1, 1).toInt());
}

QString sizeText(int width, int height)
{
    const QString text = QString::number(width) + QLatin1Char('*') + QString::number(height);
    return offeredSizes().contains(text) ? text : QString();
}

int qualityLevel(const QString &text, int levelWhenEmpty)
{
    if (text.isEmpty())
        return levelWhenEmpty;
    if (text == QStringLiteral("高质量"))
        return 3;
    if (text == QStringLiteral("中质量"))
        return 4;
    return 5;
}

} // namespace CameraSettings
