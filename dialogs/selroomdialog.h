#pragma once

#include <QDialog>
#include <QModelIndex>

#include <memory>

class Zembrica;
namespace Ui {
class selRoomDialog;
}

// The room choice after a successful login: a table of the session's rooms;
// entering one (after its password, when it has one) opens the meeting window.
class selRoomDialog : public QDialog
{
    Q_OBJECT

public:
    explicit selRoomDialog(Zembrica &session, QWidget *parent = nullptr);
    ~selRoomDialog() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_selButton_clicked();
    void on_tableWidget_clicked(const QModelIndex &index);
    // A room double-clicked is chosen and entered, as with "进入会议室".
    void on_tableWidget_doubleClicked(const QModelIndex &index);
    void on_pushButton_2_clicked();
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);

private:
    void selectRow(int row);

    std::unique_ptr<Ui::selRoomDialog> ui;
    int selectedRow = -1;
    Zembrica &session_;
};
