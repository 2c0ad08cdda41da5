/*
 * Edits the camera channel's banner settings over a preview painted on the dialog itself. The
 * constructor loads the channel's present settings into the controls; from then on the controls
 * hold the state, and paintEvent reads them at each repaint. Confirming hands their values to the
 * channel and writes the same values to Config, while the other button just closes. List positions
 * are the stored codes, so reordering the list entries would change the meaning of saved settings.
 */
#include "bannerdialog.h"

#include "ui_bannerdialog.h"

#include "config.h"
#include "ffmpeglink.h"

#include <QMessageBox>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int kPreviewWidth = 500;
constexpr int kPreviewHeight = 200;
constexpr int kBoxHeight = 20;
} // namespace

// The cases must keep the order of the colour lists filled in the constructor. An index outside 0
// to 3, such as the -1 of a list without a selection, gives white.
QColor BannerDialog::colour(int index)
{
    switch (index) {
    case 0: return QColor(Qt::red);
    case 1: return QColor(Qt::yellow);
    case 2: return QColor(Qt::blue);
    case 3: return QColor(Qt::green);
    default: return QColor(Qt::white);
    }
}

BannerDialog::BannerDialog(CFFmpgLink &channel, std::function<bool()> isNetworkCameraOpen, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BannerDialog>())
    , channel_(channel)
    , isNetworkCameraOpen_(std::move(isNetworkCameraOpen))
{
    ui->setupUi(this);
    setFixedSize(500, 358);

    ui->boxSite->addItems({QStringLiteral("最上面"), QStringLiteral("最下面")});
    ui->textSite->addItems({QStringLiteral("居中"), QStringLiteral("居左"), QStringLiteral("居右")});
    const QStringList colours = {QStringLiteral("红色"), QStringLiteral("黄色"), QStringLiteral("蓝色"),
                                 QStringLiteral("绿色"), QStringLiteral("白色")};
    ui->boxColor->addItems(colours);
    ui->textColor->addItems(colours);

    // Read after the lists are filled, since an index can only be selected once its item exists.
    const CFFmpgLink::BannerSettings banner = channel_.bannerSettings();
    ui->boxSite->setCurrentIndex(banner.boxSite != 0 ? 1 : 0);
    // A value outside the list falls back to the first entry: a stored 7 selects 0, centred.
    ui->textSite->setCurrentIndex(banner.textSite >= 0 && banner.textSite <= 2 ? banner.textSite : 0);
    ui->boxColor->setCurrentIndex(banner.boxColor >= 0 && banner.boxColor <= 4 ? banner.boxColor : 0);
    ui->textColor->setCurrentIndex(banner.textColor >= 0 && banner.textColor <= 4 ? banner.textColor : 0);
    // Inverted: a ticked box means a transparent background, so boxVisible 0 ticks it.
    ui->isBannerVisable->setChecked(banner.boxVisible == 0);
    ui->isAddBanner->setChecked(banner.show);
    ui->bannerText->setText(banner.text);

    // The preview follows the controls.
    auto *repaint = new QTimer(this);
    // update() only schedules a paint, so a changed control shows in the preview within about half
    // a second. The timer is a child of the dialog and ends with it.
    connect(repaint, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
    repaint->start(500);
}

BannerDialog::~BannerDialog() = default;

void BannerDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    const QPixmap picture(QStringLiteral(":/room.bmp"));
    // Stretched to exactly 500 by 200, so that the banner box below lines up with the picture's
    // edges.
    painter.drawPixmap(0, 0, picture.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio));
    if (!ui->isAddBanner->isChecked())
        return;
    // The lower box starts at 200 - 20 = 180 and ends at the picture's bottom edge.
    const int top = ui->boxSite->currentIndex() == 0 ? 0 : kPreviewHeight - kBoxHeight;
    const QRect box(0, top, kPreviewWidth, kBoxHeight);
    if (!ui->isBannerVisable->isChecked())
        painter.fillRect(box, colour(ui->boxColor->currentIndex()));
    // Stays centred for index 0 and for no selection.
    Qt::Alignment alignment = Qt::AlignHCenter;
    if (ui->textSite->currentIndex() == 1)
        alignment = Qt::AlignLeft;
    else if (ui->textSite->currentIndex() == 2)
        alignment = Qt::AlignRight;
    painter.setPen(colour(ui->textColor->currentIndex()));
    painter.drawText(box, alignment | Qt::AlignTop, ui->bannerText->text());
}

void BannerDialog::on_pushButton_clicked()
{
    // The settings are kept for the local camera all the same.
    if (isNetworkCameraOpen_ && isNetworkCameraOpen_())
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("监控摄像机捕捉的视频，不支持横幅设置"),
                                 QMessageBox::Ok);
    const bool show = ui->isAddBanner->isChecked();
    const bool transparent = ui->isBannerVisable->isChecked();
    // The second argument is the box flag, 0 for transparent, which the constructor turns back
    // into a tick.
    channel_.SetBanner(show, transparent ? 0 : 1, ui->boxSite->currentIndex(), ui->textSite->currentIndex(),
                       ui->boxColor->currentIndex(), ui->textColor->currentIndex(), ui->bannerText->text());
    Config config;
    config.set(ConfigKeys::isAddBanner, show ? QStringLiteral("1") : QStringLiteral("0"));
    config.set(ConfigKeys::boxVisable, transparent ? QStringLiteral("0") : QStringLiteral("1"));
    config.set(ConfigKeys::boxSite, ui->boxSite->currentIndex());
    config.set(ConfigKeys::textSite, ui->textSite->currentIndex());
    config.set(ConfigKeys::boxColor, ui->boxColor->currentIndex());
    config.set(ConfigKeys::textColor, ui->textColor->currentIndex());
    config.set(ConfigKeys::bannerText, ui->bannerText->text());
    close();
}

void BannerDialog::on_pushButton_2_clicked()
{
    close();
}
