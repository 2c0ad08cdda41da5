/*
 * Checks the typed text against the password stored in the record of the room selected in the
 * session, and closes as accepted on a match. Otherwise it shows a message and stays open for
 * another try.
 */
#include "roompassworddialog.h"

#include "ui_roompassworddialog.h"

#include "gbktext.h"
#include "zembrica.h"

#include <QMessageBox>

RoomPasswordDialog::RoomPasswordDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::RoomPasswordDialog>())
{
    ui->setupUi(this);
}

RoomPasswordDialog::~RoomPasswordDialog() = default;

void RoomPasswordDialog::on_pushButton_clicked()
{
    const std::vector<CRoomData> rooms = zembrica->roomListSnapshot();
    const int row = zembrica->roomState().selectedRoomRow;
    // Row -1 (nothing selected) and a row past the end of the present list skip the comparison and
    // get the wrong-password message.
    if (row >= 0 && row < static_cast<int>(rooms.size())) {
        const CRoomData &room = rooms[static_cast<std::size_t>(row)];
        if (ui->lineEdit->text() == GbkText::readFieldUnicode(room.password, sizeof(room.password))) {
            accept();
            return;
        }
    }
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("会议室密码不正确   "), QMessageBox::Ok);
}

void RoomPasswordDialog::on_pushButton_2_clicked()
{
    close();
}
