/*
 * Lets an administrator list, add, change and delete meeting rooms through a table and a form
 * below one session. GetConf asks for the list, and the AdminRoomList event brings it to refill,
 * which replaces the stored rooms, the departments and the table. A click copies a stored room
 * into the form, and readForm turns the form back into a record for the add and change buttons.
 * The buttons only send requests: the table changes when the next list arrives.
 */
#include "roomdialog.h"

#include "ui_roomdialog.h"

#include "dialogreceivers.h"
#include "eventtarget.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

#include <QDateTime>
#include <QRegularExpressionValidator>

namespace {
// Used to parse the stored begin and end times when a room is clicked.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The position is the code: networkIndex gives an index into this list, so "2" shows the third
// entry. Reordering it would mislabel rooms.
QStringList networkTypes()
{
    return {QStringLiteral("局域网"), QStringLiteral("2M以上光纤"), QStringLiteral("1M光纤"),
            QStringLiteral("512K光纤"), QStringLiteral("512K以下光纤")};
}

// Network type "0" to "4" as its index; -1 for anything else.
int networkIndex(const std::string &type)
{
    // The length test comes first, so an empty string is never indexed and "12" gives -1 rather
    // than 1.
    return type.size() == 1 && type[0] >= '0' && type[0] <= '4' ? type[0] - '0' : -1;
}

// A digits field as a 32-bit number in decimal; "0" when it is empty or too long.
std::string number(const QString &digits)
{
    // toInt fails beyond the int range, so "3000000000" becomes "0", while "007" becomes "7".
    bool ok = false;
    const int value = digits.toInt(&ok);
    return std::to_string(ok ? value : 0);
}
} // namespace

RoomDialog::RoomDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::RoomDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    // Blocks anything but digits while typing. An empty field is still possible, and number()
    // turns it into "0".
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    for (QLineEdit *edit : {ui->videomaxEdit, ui->attemmaxlineEdit, ui->filemaxEdit})
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
    AdminPage::setUpTable(*ui->tableView, model_);
    session_->receivers().adminRoomPage.set(this);
}

RoomDialog::~RoomDialog()
{
    session_->receivers().adminRoomPage.clear(this);
}

// Returns without a result. The rooms come later as an event, so the dialog must still be the
// registered receiver by then.
void RoomDialog::GetConf()
{
    AdminPage::requestList(*session_, Wire::AdminRoomList);
}

// Searches the departments copied by the latest refill, not the session's current ones.
QString RoomDialog::GetCurrentDept(const std::string &deptID) const
{
    return AdminPage::departmentName(departments_, deptID);
}

std::string RoomDialog::GetCurrentDeptID(const QString &deptName) const
{
    return AdminPage::departmentId(departments_, deptName);
}

bool RoomDialog::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::AdminRoomList)
        refill(ZEvent::payloadOf<ZEvent::AdminRooms>(event));
    return QDialog::event(event);
}

// Takes the rooms by value so that they can be moved into rooms_ at the end. The departments come
// first, because GetCurrentDept needs them for the cells.
void RoomDialog::refill(std::vector<CConferenceManager> rooms)
{
    departments_ = AdminPage::departments(*session_);
    AdminPage::replaceChoices(*ui->deptcomboBox, AdminPage::departmentChoices(departments_));

    const QStringList types = networkTypes();
    std::vector<QStringList> cells;
    for (const CConferenceManager &room : rooms) {
        // An unknown type gives -1 and must not index the list; the cell then shows the raw value.
        const int type = networkIndex(room.type);
        cells.push_back({AdminPage::fromGbk(room.roomName), AdminPage::passwordMask(),
                         room.isPW == "1" ? QStringLiteral("是") : QStringLiteral("否"),
                         QString::fromStdString(room.limitVideo), QString::fromStdString(room.limitFile),
                         type >= 0 ? types[type] : QString::fromStdString(room.type),
                         QString::fromUtf8(room.beginTime.c_str()), QString::fromUtf8(room.endTime.c_str()),
                         QString::fromStdString(room.attendNum),
                         room.roomDeptShow == "1" ? QStringLiteral("本部可见") : QStringLiteral("全部可见"),
                         GetCurrentDept(room.roomDeptID), AdminPage::fromGbk(room.postUserName)});
    }
    // Only after the cells are built, since the move leaves the parameter without usable content.
    // The row returned here is handed to fillTable as the one to select.
    const int selectedRow = rooms_.replace(std::move(rooms));
    // The widths and captions run parallel to the twelve cells pushed above. A new column needs an
    // entry in all three lists, at the same position.
    AdminPage::fillTable(*ui->tableView, model_, cells, {120, 120, 90, 90, 120, 120, 100, 120, 120, 140, 100, 100},
                         {QStringLiteral("会议室名称"), QStringLiteral("会议密码"), QStringLiteral("是否需要密码"),
                          QStringLiteral("最大视频传输率"), QStringLiteral("最大文件传输率"), QStringLiteral("网络类型"),
                          QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                          QStringLiteral("最大人数（0不限制）"), QStringLiteral("部门可见"), QStringLiteral("所属部门"),
                          QStringLiteral("会议管理员")},
                         selectedRow);
}

// Fills the form from the stored record rather than from the cells, which hold a masked password
// and translated captions. A type, time or department that the form cannot represent leaves its
// control as it was.
void RoomDialog::on_tableView_clicked(const QModelIndex &index)
{
    const CConferenceManager *clicked = rooms_.click(index.row());
    if (!clicked)
        return;
    const CConferenceManager &room = *clicked;
    ui->roomnameEdit->setText(AdminPage::fromGbk(room.roomName));
    ui->passwordEdit->setText(QString::fromUtf8(room.roomPW.c_str()));
    // Index 1 stands for "1", and any other value selects index 0. readForm writes the index back
    // as the digit, so the order of the entries in this box matters.
    ui->ispwcomboBox->setCurrentIndex(room.isPW == "1" ? 1 : 0);
    ui->videomaxEdit->setText(QString::fromStdString(room.limitVideo));
    ui->filemaxEdit->setText(QString::fromStdString(room.limitFile));
    if (networkIndex(room.type) >= 0)
        ui->nettypecomboBox->setCurrentIndex(networkIndex(room.type));
    for (const auto &time : {std::make_pair(ui->begindateTimeEdit, &room.beginTime),
                             std::make_pair(ui->enddateTimeEdit, &room.endTime)}) {
        // Text that does not match kTimeFormat, an empty one included, gives an invalid date and
        // is skipped.
        const QDateTime read = QDateTime::fromString(QString::fromUtf8(time.second->c_str()), kTimeFormat);
        if (read.isValid())
            time.first->setDateTime(read);
    }
    ui->attemmaxlineEdit->setText(QString::fromStdString(room.attendNum));
    ui->deptvisiablecomboBox->setCurrentIndex(room.roomDeptShow == "1" ? 1 : 0);
    // findText gives -1 when the department is not among the choices; setting that index would
    // empty the box.
    const int dept = ui->deptcomboBox->findText(GetCurrentDept(room.roomDeptID));
    if (dept >= 0)
        ui->deptcomboBox->setCurrentIndex(dept);
    ui->postusernamelineEdit->setText(AdminPage::fromGbk(room.postUserName));
}

// Checks both names before it writes anything, so on false the record is untouched and the caller
// must not send it. The room's id is not part of the form and is passed to send separately.
bool RoomDialog::readForm(CConferenceManager &room) const
{
    const QString name = ui->roomnameEdit->text();
    const QString administrator = ui->postusernamelineEdit->text();
    if (!AdminPage::fits(name, Wire::kNameSize, QStringLiteral("会议室名称"))
        || !AdminPage::fits(administrator, Wire::kNameSize, QStringLiteral("会议管理员")))
        return false;
    room.roomName = AdminPage::toGbk(name);
    room.count.clear();
    room.isPW = std::to_string(ui->ispwcomboBox->currentIndex());
    room.roomPW = ui->passwordEdit->text().toUtf8().toStdString();
    room.type = std::to_string(ui->nettypecomboBox->currentIndex());
    room.limitVideo = number(ui->videomaxEdit->text());
    room.limitFile = number(ui->filemaxEdit->text());
    // The time goes out exactly as the editor displays it. The display format therefore has to
    // agree with kTimeFormat if a click is to read the same text back.
    room.beginTime = ui->begindateTimeEdit->text().toUtf8().toStdString();
    room.endTime = ui->enddateTimeEdit->text().toUtf8().toStdString();
    // An empty field is sent as "0", which the column caption describes as no limit.
    room.attendNum = number(ui->attemmaxlineEdit->text());
    // The form holds the department's name but the record needs its id, so the name is looked up
    // again.
    room.roomDeptID = GetCurrentDeptID(ui->deptcomboBox->currentText());
    room.roomDeptShow = std::to_string(ui->deptvisiablecomboBox->currentIndex());
    room.postUserName = AdminPage::toGbk(administrator);
    return true;
}

// The order of the arguments is fixed by AddConfInfo. Nearly all are strings, so swapping two of
// them would compile unnoticed.
void RoomDialog::send(const std::string &roomID, const CConferenceManager &room, int type) const
{
    CConferenceMangerMessage message;
    message.Init();
    message.AddConfInfo(roomID, room.roomName, room.count, room.isPW, room.roomPW, room.type, room.limitVideo,
                        room.limitFile, room.beginTime, room.endTime, room.attendNum, room.roomDeptID,
                        room.roomDeptShow, room.postUserName);
    AdminPage::sendDocument(*session_, message, type);
}

void RoomDialog::on_addButton_clicked()
{
    const QString name = ui->roomnameEdit->text();
    if (name.isEmpty()) {
        AdminPage::inform(QStringLiteral("会议名称不能为空 "));
        return;
    }
    // Compares with the last list received, so a room added elsewhere since then is not noticed
    // here.
    if (rooms_.hasName(&CConferenceManager::roomName, name)) {
        AdminPage::inform(QStringLiteral("会议名称不能重复增加 "));
        return;
    }
    CConferenceManager room;
    // The id is empty because a new room has none yet.
    if (readForm(room))
        send(std::string(), room, Wire::RoomAdd);
}

void RoomDialog::on_alterButton_clicked()
{
    const CConferenceManager *selected = rooms_.selected();
    if (!selected)
        return;
    if (ui->roomnameEdit->text().isEmpty()) {
        AdminPage::inform(QStringLiteral("会议名称不能为空 "));
        return;
    }
    CConferenceManager room;
    // Only the id comes from the selected row. Every other field is taken from the form, so the
    // request carries the whole record and not just the changes.
    if (readForm(room))
        send(selected->roomID, room, Wire::RoomAlter);
}

void RoomDialog::on_deleteButton_clicked()
{
    // Deletion goes by the selected row alone; what the form contains plays no part.
    const CConferenceManager *selected = rooms_.selected();
    if (!selected) {
        AdminPage::inform(QStringLiteral("请选择会议室 "));
        return;
    }
    AdminPage::sendId(*session_, selected->roomID, Wire::RoomDelete);
}
