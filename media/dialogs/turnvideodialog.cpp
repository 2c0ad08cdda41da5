/*
 * Rotates chosen participants through the windows of the video wall on a timer. The start button
 * checks everything first, then switches the layout, makes the plan, hides the dialog, does one
 * step at once and starts the timer for the later ones. Each step asks the plan for its changes
 * and opens a player for each, apart from window 0 when that is to be kept. The stop button ends
 * the timer, closes the chosen participants' video and closes the dialog.
 */
#include "turnvideodialog.h"

#include "informationbox.h"
#include "turnvideoform.h"
#include "ui_turnvideodialog.h"

#include <QIntValidator>
#include <QTimer>

TurnVideoDialog::TurnVideoDialog(std::shared_ptr<TurnVideoSession> session, std::function<void(int)> applyLayout,
                                 QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TurnVideoDialog>())
    , applyLayout_(std::move(applyLayout))
    , session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(size());
    TurnVideoForm::fillWindowCounts(ui->numbercomboBox);
    TurnVideoForm::fillParticipants(*session_, ui->listWidget);
    // The line edit owns the validator. An empty text counts as unfinished input rather than being
    // blocked, hence the separate check at the start button.
    ui->timelineEdit->setValidator(new QIntValidator(0, 1000, ui->timelineEdit));
    ui->timelineEdit->setText(QStringLiteral("30"));
}

TurnVideoDialog::~TurnVideoDialog() = default;

void TurnVideoDialog::on_usercheckBox_clicked()
{
    TurnVideoForm::checkAll(ui->listWidget, ui->usercheckBox->isChecked());
}

void TurnVideoDialog::on_turnvideopushButton_clicked()
{
    if (!TurnVideoForm::isChairmanOrRefuse(*session_, this))
        return;
    if (ui->timelineEdit->text().isEmpty()) {
        showInformationBox(this, QStringLiteral("请输入视频轮巡间隔时间"));
        return;
    }
    selectedUsers_ = TurnVideoForm::checkedNames(ui->listWidget);
    if (selectedUsers_.size() < 2) {
        showInformationBox(this, QStringLiteral("选择视频轮巡的用户数需要大于2 "));
        return;
    }
    noOneWindow_ = ui->noonewindowcheckBox->isChecked();
    withText_ = ui->textcheckBox->isChecked();
    const int windows = ui->numbercomboBox->currentText().toInt();
    // With a single window that is also exempt from rotation, nothing would be left to rotate.
    if (windows == 1 && noOneWindow_) {
        showInformationBox(this, QStringLiteral("不轮巡第一个窗口必须轮巡的数量大于1 "));
        return;
    }
    if (applyLayout_)
        applyLayout_(windows);
    // A new start gets a new plan, so no position is carried over from an earlier rotation.
    plan_ = std::make_unique<TurnVideoPlan>(selectedUsers_, windows);

    hide();
    // The first step runs now; otherwise the first pictures would come only after a whole
    // interval.
    OnTureVideoTimer();
    // On the first start this is null, and deleting null does nothing.
    delete timer_;
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &TurnVideoDialog::OnTureVideoTimer);
    timer_->start(TurnVideoPlan::intervalMs(ui->timelineEdit->text().toInt()));
    isTurning_ = true;
    ui->turnvideopushButton->setEnabled(false);
}

void TurnVideoDialog::OnTureVideoTimer()
{
    if (!plan_)
        return;
    // Looks in the current user list at each call, so the plan can tell who has left since the
    // start.
    const auto isPresent = [this](const QString &name) { return TurnVideoForm::isPresent(*session_, name); };
    for (const TurnVideoPlan::Assignment &change : plan_->rotate(isPresent)) {
        // Window 0 keeps its picture but still takes its turn in the sequence.
        if (noOneWindow_ && change.window == 0)
            continue;
        TurnVideoForm::openPlayer(*session_, change.name, change.window, withText_);
    }
}

void TurnVideoDialog::on_stoppushButton_clicked()
{
    if (isTurning_) {
        // Deleted at once rather than later: this runs from a button click, not from the timer's
        // own signal.
        delete timer_;
        timer_ = nullptr;
        isTurning_ = false;
        ui->turnvideopushButton->setEnabled(true);
    }
    // Runs even when no rotation is on; the list is empty if no selection was ever taken.
    TurnVideoForm::closePlayers(*session_, selectedUsers_);
    // The window forgets this dialog and makes a new one next time.
    setAttribute(Qt::WA_DeleteOnClose);
    close();
}
