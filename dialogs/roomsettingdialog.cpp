/*
 * Fills three pairs of radio buttons from the room state once, on construction, and after a
 * confirmation hands the three choices together to the session as 1 or 0. Later changes of the
 * room state do not reach an open dialog.
 */
#include "roomsettingdialog.h"

#include "ui_roomsettingdialog.h"

#include "yesnobox.h"
#include "zembrica.h"

roomSettingDialog::roomSettingDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::roomSettingDialog>())
{
    ui->setupUi(this);
    // Has to follow setupUi, since it freezes the size in force at this point.
    setFixedSize(size());
    // Each pair excludes itself only: three groups, three choices.
    (zembrica->roomState().roomMode != 0 ? ui->radioButton : ui->radioButton_2)->setChecked(true);
    (zembrica->roomState().recordingPermission != 0 ? ui->radioButton_3 : ui->radioButton_4)->setChecked(true);
    (zembrica->roomState().chatSound != 0 ? ui->radioButton_5 : ui->radioButton_6)->setChecked(true);
}

roomSettingDialog::~roomSettingDialog() = default;

void roomSettingDialog::on_pushButton_clicked()
{
    // Declining leaves the parameters as they were, but the dialog closes either way.
    if (YesNoBox::ask(QStringLiteral("是否确定修改会议室参数"), QStringLiteral("确定"), QStringLiteral("取消")))
        zembrica->SetRoomModel(ui->radioButton->isChecked() ? 1 : 0, ui->radioButton_3->isChecked() ? 1 : 0,
                               ui->radioButton_5->isChecked() ? 1 : 0);
    close();
}

void roomSettingDialog::on_pushButton_2_clicked()
{
    close();
}
