/*
 * Shows how many frames arrived and were lost, and the loss rates, over successive intervals. A
 * one-second timer drives a countdown; when it runs out, the session's counters are taken, which
 * also sets them to zero, and the labels are filled from that copy. Each display therefore covers
 * the time since the previous taking, and other code that takes the same counters would shorten
 * that span.
 */
#include "lostpacketdialog.h"

#include "ui_lostpacketdialog.h"
#include "zembrica.h"

#include <QTimer>

namespace {

struct Counts {
    std::int64_t received = 0;
    std::int64_t lostInTransmission = 0;
    std::int64_t lostInProcessing = 0;
    std::int64_t audioPeriods = 0;
    std::int64_t audioFailures = 0;
};

// Each counter is taken in its own atomic step, not all five at one instant, so a frame counted
// meanwhile may show up in one counter now and in another at the next taking.
Counts takeCounts()
{
    Counts counts;
    counts.received = zembrica->statistics().receivedVideoFrames.exchange(0);
    counts.lostInTransmission = zembrica->statistics().lostInTransmission.exchange(0);
    counts.lostInProcessing = zembrica->statistics().lostInProcessing.exchange(0);
    counts.audioPeriods = zembrica->statistics().audioPeriods.exchange(0);
    counts.audioFailures = zembrica->statistics().audioPlaybackFailures.exchange(0);
    return counts;
}

QString countText(std::int64_t count)
{
    return QString::number(count) + QStringLiteral("个");
}

} // namespace

LostPacketDialog::LostPacketDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LostPacketDialog>())
{
    ui->setupUi(this);
    setFixedSize(size());
    // The result is dropped on purpose: the first display then leaves out what was counted before
    // the dialog existed.
    takeCounts();
    ui->label_time->setText(QString::number(countdown_));
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &LostPacketDialog::onOneSecond);
    timer_->start(1000);
}

LostPacketDialog::~LostPacketDialog() = default;

QString LostPacketDialog::rateText(std::int64_t count, std::int64_t base)
{
    // Integer division cuts the fraction off, so 1 of 300 gives 100 / 300 = 0 and shows as
    // "0.00%".
    const std::int64_t rate = base == 0 ? 0 : count * 100 / base;
    return QString::number(static_cast<double>(rate), 'f', 2) + QLatin1Char('%');
}

void LostPacketDialog::onOneSecond()
{
    // From 30, thirty ticks lead to 0, which is still shown; the next tick makes -1, refreshes and
    // shows 30 again.
    if (--countdown_ < 0) {
        countdown_ = kCountdownSeconds;
        GetLostStatus();
    }
    ui->label_time->setText(QString::number(countdown_));
}

void LostPacketDialog::GetLostStatus()
{
    const Counts counts = takeCounts();
    // Despite the label's name, this is the count of received frames, which is also the base of
    // both frame loss rates below.
    ui->ALLLOSTPACKET_STATIC_label->setText(countText(counts.received));
    ui->LOSTPACKETS_label->setText(countText(counts.lostInTransmission));
    ui->RUNLOSTPACKETS_label->setText(countText(counts.lostInProcessing));
    ui->LOSTPACKET_label->setText(rateText(counts.lostInTransmission, counts.received));
    ui->RUNLOSTPACKET_label->setText(rateText(counts.lostInProcessing, counts.received));
    ui->RUNLOSTAUDIOPACKET_label->setText(rateText(counts.audioFailures, counts.audioPeriods));
}

void LostPacketDialog::on_pushButton_clicked()
{
    close();
}

void LostPacketDialog::on_pushButton_2_clicked()
{
    close();
}
