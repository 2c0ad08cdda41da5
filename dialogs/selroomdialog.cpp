/*
 * Lists the session's rooms and leads the user into the chosen one. Clicks, double clicks and
 * moves of the current row all pass through selectRow, which keeps the dialog's row and the
 * session's row equal. Entry reads the room list again, asks for a password if the room's marker
 * calls for one, then creates the meeting window, sends the room id and starts the meeting.
 */
#include "selroomdialog.h"

#include "ui_selroomdialog.h"

#include "gbktext.h"
#include "meetingentry.h"
#include "roompassworddialog.h"
#include "zembrica.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>

namespace {
// The password marker is decimal text; anything that is not a number means "no password".
long passwordMarker(const CRoomData &room)
{
    const QByteArray text = GbkText::readField(room.passwordMarker, sizeof(room.passwordMarker));
    // strtol yields 0 when no digits lead the text: "1" gives 1 and asks for a password, while
    // "0", "abc" and an empty field give 0.
    return std::strtol(text.constData(), nullptr, 10);
}

// The caller hands the item to the table with setItem, and the table then owns it.
QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

selRoomDialog::selRoomDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::selRoomDialog>())
{
    ui->setupUi(this);
    setFixedSize(481, 334);
    setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);

    // Drops a row left in the session's state by an earlier choice, so that nothing counts as
    // selected until the user picks a room.
    selectRow(-1);
    const std::vector<CRoomData> rooms = zembrica->roomListSnapshot();
    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({QStringLiteral("会议室ID"), QStringLiteral("会议室名称"), QStringLiteral("会议室人数")});
    table->setColumnWidth(0, 90);
    table->setColumnWidth(1, 216);
    table->setColumnWidth(2, 170);
    QFont font = QApplication::font();
    font.setPixelSize(15);
    table->setFont(font);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows must exist before setItem is called, because QTableWidget does not store an item
    // for a row outside its count.
    table->setRowCount(static_cast<int>(rooms.size()));
    for (int row = 0; row < static_cast<int>(rooms.size()); ++row) {
        const CRoomData &room = rooms[static_cast<std::size_t>(row)];
        table->setRowHeight(row, 25);
        // The first column shows the position in the list, not the room's own id: row 0 reads "1".
        // The id sent on entry is room.roomId.
        table->setItem(row, 0, centredItem(QString::number(row + 1)));
        table->setItem(row, 1, centredItem(GbkText::readFieldUnicode(room.roomName, sizeof(room.roomName))));
        table->setItem(row, 2, centredItem(QString::number(room.userCountOrUserId)));
    }
    table->verticalHeader()->hide();
    // The arrow keys move the current row without a click, so this connection keeps the selection
    // in step with the keyboard.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &selRoomDialog::onCurrentRowChanged);
}

selRoomDialog::~selRoomDialog() = default;

void selRoomDialog::selectRow(int row)
{
    selectedRow = row;
    zembrica->roomState().selectedRoomRow = row;
}

void selRoomDialog::on_tableWidget_clicked(const QModelIndex &index)
{
    selectRow(index.row());
}

void selRoomDialog::on_tableWidget_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    selectRow(index.row());
    on_selButton_clicked();
}

void selRoomDialog::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    // With no current row the previous selection stays.
    if (current.isValid())
        selectRow(current.row());
}

void selRoomDialog::on_pushButton_2_clicked()
{
    zembrica->CloseSocket();
    QCoreApplication::exit(0);
}

void selRoomDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject and close on Escape; swallowing the key keeps the choice open.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void selRoomDialog::on_selButton_clicked()
{
    const std::vector<CRoomData> rooms = zembrica->roomListSnapshot();
    // The row is checked against the list just read, not the one in the table: with 3 rooms, rows
    // 0 to 2 pass, and -1 asks the user to choose.
    if (selectedRow < 0 || selectedRow >= static_cast<int>(rooms.size())) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请选择会议室    "), QMessageBox::Ok);
        return;
    }
    const CRoomData room = rooms[static_cast<std::size_t>(selectedRow)];
    if (passwordMarker(room) != 0) {
        // The prompt is not told the room; it finds it through selectedRoomRow, which selectRow
        // has set.
        RoomPasswordDialog prompt;
        prompt.setModal(true);
        if (prompt.exec() != QDialog::Accepted)
            return;
    }

    hide();
    MeetingEntry::createMeetingWindow();
    zembrica->sendSelRoomID(room.roomId);
    zembrica->setRoomName(GbkText::readFieldUnicode(room.roomName, sizeof(room.roomName)));
    MeetingEntry::startMeeting(MeetingEntry::checkKernelVersion() ? MeetingEntry::VisibleDuringSplash
                                                                      : MeetingEntry::HiddenUntilSplash);
    // Deletion waits for the event loop because this slot is still running on the object. The
    // dialog must therefore have been created with new.
    deleteLater();
}
