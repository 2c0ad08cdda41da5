#pragma once

// The network camera's dialog: the RTSP address, whether to remember it and
// whether to open the network camera at every start; opens and closes the
// network camera it is given (the session's). Run modally on the GUI thread.

#include <QDialog>

#include <memory>

class COnvif;
class Ui_ConvifDialog;

class ConvifDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConvifDialog(COnvif &networkCamera, QWidget *parent = nullptr);
    ~ConvifDialog() override;

    Ui_ConvifDialog *form() const { return ui.get(); }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_Close_clicked();
    void on_pushButton_OK_clicked();
    void on_pushButton_Cancel_clicked();
    void on_checkBox_Save_stateChanged(int state);
    void on_checkBox_Run_stateChanged(int state);

private:
    std::unique_ptr<Ui_ConvifDialog> ui;
    COnvif &networkCamera_;
};
