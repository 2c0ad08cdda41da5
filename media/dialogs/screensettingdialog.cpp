/*
 * Lets the user choose the frame rate, quality and range of screen sharing. The constructor fills
 * the boxes from the live settings and the grabber, not from the configuration. Nothing changes
 * until the confirm button, which writes rate and quality to both the configuration and the live
 * settings, then switches the grabber's range, and last runs the applied_ callback, so that the
 * callback finds all the new values in place.
 */
#include "screensettingdialog.h"

#include "config.h"
#include "screencap.h"
#include "streamsettings.h"
#include "ui_screensettingdialog.h"

namespace {
// Offset between a stored level and its index in the box: level 4 is index 2, and index 1 is
// stored as level 3.
constexpr int kLowestQuality = 2; // "高质量", index 0
}

ScreenSettingDialog::ScreenSettingDialog(StreamSettings &settings, screenCap &grabber, std::function<void()> applied,
                                         QWidget *parent)
    : QDialog(parent)
    , settings_(settings)
    , ui(std::make_unique<Ui::ScreenSettingDialog>())
    , grabber_(grabber)
    , applied_(std::move(applied))
{
    ui->setupUi(this);
    setFixedSize(size());

    for (int rate = 2; rate <= 10; ++rate)
        ui->fpscomboBox->addItem(QString::number(rate));
    // A rate outside the list (a hand-edited "fps_screen") leaves "2".
    const int rateIndex = ui->fpscomboBox->findText(QString::number(settings_.screenFrameRate.load()));
    // findText gives -1 for a missing entry; index 0 is the rate "2".
    ui->fpscomboBox->setCurrentIndex(rateIndex >= 0 ? rateIndex : 0);

    ui->qulitycomboBox->addItems({QStringLiteral("高质量"), QStringLiteral("中质量"), QStringLiteral("低质量")});
    // With three entries, a level of 7 gives index 5, which is out of range, so the box is set to
    // -1, no selection.
    const int qualityIndex = settings_.screenQuality - kLowestQuality;
    // A level without an entry shows none, and "确定" then keeps it.
    const bool known = qualityIndex >= 0 && qualityIndex < ui->qulitycomboBox->count();
    ui->qulitycomboBox->setCurrentIndex(known ? qualityIndex : -1);

    ui->aroundcomboBox->addItems({QStringLiteral("全部屏幕"), QStringLiteral("分屏视频")});
    // Index 0 stands for the whole desktop; the confirm button reads it back the same way, so the
    // order of the two entries matters.
    ui->aroundcomboBox->setCurrentIndex(grabber_.wholeDesktop() ? 0 : 1);
}

ScreenSettingDialog::~ScreenSettingDialog() = default;

void ScreenSettingDialog::on_pushButton_clicked()
{
    const QString rateText = ui->fpscomboBox->currentText();
    const int qualityIndex = ui->qulitycomboBox->currentIndex();
    {
        // The block ends this Config's life before the grabber is switched and the callback runs.
        Config config;
        config.setText(ConfigKeys::fps_screen, rateText);
        settings_.screenFrameRate = rateText.toInt();
        // An index that names no entry keeps the stored quality.
        if (qualityIndex >= 0) {
            const int quality = qualityIndex + kLowestQuality;
            config.setText(ConfigKeys::quality_screen, QString::number(quality));
            settings_.screenQuality = quality;
        }
    }
    grabber_.setWholeDesktop(ui->aroundcomboBox->currentIndex() == 0);
    if (applied_)
        applied_();
    close();
}

void ScreenSettingDialog::on_cancelpushButton_clicked()
{
    // The boxes' contents are dropped; neither settings nor grabber have been touched.
    close();
}

void ScreenSettingDialog::on_aroundcomboBox_currentIndexChanged(int)
{
    // The range is applied by "确定" only.
}
