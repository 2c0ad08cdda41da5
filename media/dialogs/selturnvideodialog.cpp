/*
 * Assigns chosen participants to the windows of the video wall once. The start button checks the
 * chairman's right and the selection, switches the layout, makes a new plan and opens a player for
 * each assignment the plan returns. The dialog then only hides, since selectedUsers_ is needed
 * later, when the stop button closes those participants' video.
 */
#include "selturnvideodialog.h"

#include "informationbox.h"
#include "turnvideoform.h"
#include "ui_selturnvideodialog.h"

SelTurnVideoDialog::SelTurnVideoDialog(std::shared_ptr<TurnVideoSession> session, std::function<void(int)> applyLayout,
                                       QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SelTurnVideoDialog>())
    , applyLayout_(std::move(applyLayout))
    , session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(size());
    TurnVideoForm::fillWindowCounts(ui->numbercomboBox);
    TurnVideoForm::fillParticipants(*session_, ui->listWidget);
}

SelTurnVideoDialog::~SelTurnVideoDialog() = default;

void SelTurnVideoDialog::on_usercheckBox_clicked()
{
    TurnVideoForm::checkAll(ui->listWidget, ui->usercheckBox->isChecked());
}

void SelTurnVideoDialog::on_turnvideopushButton_clicked()
{
    if (!TurnVideoForm::isChairmanOrRefuse(*session_, this))
        return;
    selectedUsers_ = TurnVideoForm::checkedNames(ui->listWidget);
    // Two participants are enough; with none or one, the layout and the plan stay as they are.
    if (selectedUsers_.size() < 2) {
        showInformationBox(this, QStringLiteral("选择视频轮巡的用户数需要大于2 "));
        return;
    }
    withText_ = ui->textcheckBox->isChecked();
    const int windows = ui->numbercomboBox->currentText().toInt();
    // The layout comes first, because the assignments below refer to windows of the new
    // arrangement.
    if (applyLayout_)
        applyLayout_(windows);
    plan_ = std::make_unique<TurnVideoPlan>(selectedUsers_, windows);
    OnSelTureVideo();
    isTurning_ = true;
    hide();
    // Stays disabled until the stop button, also when the hidden dialog is shown again.
    ui->turnvideopushButton->setEnabled(false);
}

void SelTurnVideoDialog::OnSelTureVideo()
{
    // There is no plan before the first successful start.
    if (!plan_)
        return;
    for (const TurnVideoPlan::Assignment &change : plan_->assignOnce())
        TurnVideoForm::openPlayer(*session_, change.name, change.window, withText_);
}

void SelTurnVideoDialog::on_stoppushButton_clicked()
{
    isTurning_ = false;
    ui->turnvideopushButton->setEnabled(true);
    // Goes by the selection, not by the plan, so chosen participants who got no window are
    // included.
    TurnVideoForm::closePlayers(*session_, selectedUsers_);
    // The window forgets this dialog and makes a new one next time.
    setAttribute(Qt::WA_DeleteOnClose);
    // The delete attribute has to be set before this call, as close() checks it.
    close();
}
