#pragma once

// "点对点视频连线": the chairman asks the server to set up (or to end) a
// point-to-point video link with one participant, as message 59 (the
// control message: byte 0 open 1 / close 0, byte 2 the room id's low byte,
// the participant's GBK name). The server answers nothing to this dialog.
//
// The closing request names the participant the link was opened with, even
// when another one is selected by then.
//
// Threads: GUI thread only. The meeting window makes one at every opening
// and deletes it when it closes; closing while a link is requested ends it.

#include "dialogsession.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class P2PConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit P2PConnectDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);

    bool linkOpen() const { return linkOpen_; }
    QComboBox *userComboBox() const { return userComboBox_; }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void sendRequest(bool open, const QString &name);

    QLabel *label_ = nullptr;
    QComboBox *userComboBox_ = nullptr;
    QPushButton *pushButton_ = nullptr;
    QPushButton *pushButton_2_ = nullptr;
    bool linkOpen_ = false;
    QString linkedName_;
    std::shared_ptr<DialogSession> session_;
};
