/*
 * Opens and closes a network camera at a typed address and keeps that address and two flags in the
 * configuration. Each slot makes its own Config, so the slots share nothing but the widgets, the
 * camera and the stored values. A check box writes its flag as soon as it changes; the stored save
 * flag then decides whether the open and OK buttons also store the address.
 */
#include "convifdialog.h"

#include "config.h"
#include "convif.h"
#include "rtspsetting.h"
#include "ui_convifdialog.h"

ConvifDialog::ConvifDialog(COnvif &networkCamera, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_ConvifDialog>())
    , networkCamera_(networkCamera)
{
    ui->setupUi(this);
    setFixedSize(size());
    Config config;
    // Showing the stored state writes nothing back.
    const QSignalBlocker saveBlocker(ui->checkBox_Save);
    // Both blockers last until the constructor returns, so the setChecked calls below don't run
    // the stateChanged slots.
    const QSignalBlocker runBlocker(ui->checkBox_Run);
    ui->comboBox->setEditText(RtspSetting::storedAddress(config));
    ui->checkBox_Run->setChecked(config.get(ConfigKeys::onvifRun) != 0);
    ui->checkBox_Save->setChecked(config.get(ConfigKeys::isSaveRtsp) != 0);
}

ConvifDialog::~ConvifDialog() = default;

void ConvifDialog::on_pushButton_clicked()
{
    Config config;
    const QString address = ui->comboBox->currentText();
    // An empty box leaves the stored address as it was.
    if (config.get(ConfigKeys::isSaveRtsp) != 0 && !address.isEmpty())
        RtspSetting::store(config, address);
    networkCamera_.open(RtspSetting::addressToOpen(config, address).toLatin1());
}

void ConvifDialog::on_pushButton_Close_clicked()
{
    networkCamera_.close();
}

void ConvifDialog::on_pushButton_OK_clicked()
{
    Config config;
    if (config.get(ConfigKeys::isSaveRtsp) != 0)
        RtspSetting::store(config, ui->comboBox->currentText());
    accept();
}

void ConvifDialog::on_pushButton_Cancel_clicked()
{
    // Check box changes are already in the configuration by now and stay there.
    reject();
}

void ConvifDialog::on_checkBox_Save_stateChanged(int state)
{
    Config config;
    // Qt reports 0 for unchecked and 2 for checked.
    if (state > 0) {
        const QString address = ui->comboBox->currentText();
        if (!address.isEmpty())
            RtspSetting::store(config, address);
        config.set(ConfigKeys::isSaveRtsp, 1);
    } else {
        config.set(ConfigKeys::isSaveRtsp, 0);
    }
}

void ConvifDialog::on_checkBox_Run_stateChanged(int state)
{
    Config config;
    config.set(ConfigKeys::onvifRun, state > 0 ? 1 : 0);
}
