/*
 * Shows a room's settings in a form and sends the edited form back as one document. Construction
 * fills the fixed choices and registers the dialog as a receiver; the ConferenceContent event then
 * stores the answer in content_, fills the widgets and enables the change button. A click on that
 * button checks the role, turns the widgets back into text fields and queues the message. Combo
 * indexes double as values on the wire, so the order of the items is part of the protocol. The
 * room name and content travel as GBK, the password and the times as UTF-8.
 */
#include "confsettingdialog.h"

#include "ui_confsettingdialog.h"

#include "ConfContent.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "meetingrecords.h"
#include "customevents.h"
#include "wire.h"

#include <QDateTime>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <climits>
#include <cstdlib>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The number a text starts with (blanks and a sign allowed); 0 when it does
// not start with one.
int leadingNumber(const std::string &text)
{
    // strtol reports no error for text without a number: "3abc" gives 3, "abc" and "" give 0. The
    // range test matters where long is wider than int, as the cast could otherwise turn a huge
    // number into a plausible small one.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value > INT_MAX || value < INT_MIN ? 0 : static_cast<int>(value);
}

// A digits-only field as a 32-bit number; empty or out of range gives 0.
int fieldNumber(const QString &text)
{
    // The validator lets a field stay empty; toInt fails on it, so an empty limit is sent as "0".
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString fromGbk(const std::string &gbk)
{
    return GbkText::toUnicode(QByteArray::fromStdString(gbk));
}

// GBK text cut before the character that would not fit.
std::string gbkField(const QString &text, int maxBytes)
{
    // The cut comes after the conversion because the limit counts GBK bytes, not characters:
    // fifteen two-byte characters make 30 bytes, so a room name limited to 29 keeps fourteen of
    // them, 28 bytes.
    QByteArray gbk = GbkText::fromUnicode(text);
    gbk.truncate(GbkText::fittingLength(gbk, maxBytes));
    return gbk.toStdString();
}

void setTime(QDateTimeEdit *edit, const std::string &text)
{
    // A text that does not match kTimeFormat gives an invalid time, and the edit keeps the one it
    // already shows.
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), kTimeFormat);
    if (time.isValid())
        edit->setDateTime(time);
}

} // namespace

ConfSettingDialog::ConfSettingDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ConfSettingDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    // Must follow setupUi, which gives the dialog the size that is frozen here.
    setFixedSize(size());
    // The index is what is sent: 0 for "否", 1 for "是". Inserting or reordering items in these
    // combos changes the meaning of the messages.
    ui->ispwcomboBox->addItems({QStringLiteral("否"), QStringLiteral("是")});
    ui->nettypecomboBox->addItems({QStringLiteral("局域网"), QStringLiteral("2M以上光纤"), QStringLiteral("1M ADSL"),
                                   QStringLiteral("512K ADSL"), QStringLiteral("512K以下ADSL")});
    ui->deptvisiablecomboBox->addItems({QStringLiteral("全部可见"), QStringLiteral("只有本部门可见")});
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    // Each edit is the parent of its validator and deletes it.
    for (QLineEdit *edit : {ui->videomaxEdit, ui->filemaxEdit, ui->attemmaxlineEdit})
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
    // Nothing to change until the room's settings are shown.
    ui->alterPushButton->setEnabled(false);
    // Goes through the member, since the parameter was moved from and is empty by now.
    session_->receivers().confSettingDialog.set(this);
}

ConfSettingDialog::~ConfSettingDialog()
{
    session_->receivers().confSettingDialog.clear(this);
}

bool ConfSettingDialog::event(QEvent *event)
{
    if (event->type() != static_cast<QEvent::Type>(ZEvent::ConferenceContent))
        return QDialog::event(event);
    // Kept besides the widgets because a network type without an item can be sent back only from
    // here.
    content_ = ZEvent::payloadOf<ZEvent::ConfContentFields>(event);
    showContent(content_);
    ui->alterPushButton->setEnabled(true);
    return true;
}

void ConfSettingDialog::showContent(const ZEvent::ConfContentFields &c)
{
    ui->roomnameEdit->setText(fromGbk(c.roomName));
    ui->passwordEdit->setText(QString::fromUtf8(c.roomPW.c_str()));
    // Anything but "1", an empty text included, shows as "否".
    ui->ispwcomboBox->setCurrentIndex(c.isPW == "1" ? 1 : 0);
    ui->videomaxEdit->setText(QString::fromStdString(c.limitVideo));
    ui->filemaxEdit->setText(QString::fromStdString(c.limitFile));
    ui->deptvisiablecomboBox->setCurrentIndex(c.roomDeptShow == "1" ? 1 : 0);
    ui->attemmaxlineEdit->setText(QString::fromStdString(c.attendNum));
    setTime(ui->begindateTimeEdit, c.beginTime);
    setTime(ui->enddateTimeEdit, c.endTime);
    ui->confTextEdit->setPlainText(fromGbk(c.content));
    fillDepartments(c.roomDeptID);
    // A type this dialog does not know leaves no item chosen.
    const int type = leadingNumber(c.type);
    // With five items, type "4" chooses the last one and "7" gives -1.
    ui->nettypecomboBox->setCurrentIndex(type < ui->nettypecomboBox->count() ? type : -1);
}

void ConfSettingDialog::fillDepartments(const std::string &roomDeptID)
{
    const std::vector<CDeptManager> departments = session_->records().departments();
    QComboBox *combo = ui->deptcomboBox;
    // Without clearing, a second answer would append the departments again and shift the places
    // that the room's number refers to.
    combo->clear();
    combo->addItem(QStringLiteral("无"));
    for (const CDeptManager &department : departments)
        combo->addItem(fromGbk(department.deptName));
    // The room names its department by its place in this list (0 "无",
    // k the k-th department), not by the department's id; a place past
    // the list chooses nothing.
    const int position = leadingNumber(roomDeptID);
    // With two departments the combo counts three items: "2" chooses the second department, "3"
    // gives -1.
    combo->setCurrentIndex(position >= 0 && position < combo->count() ? position : -1);
}

void ConfSettingDialog::on_alterPushButton_clicked()
{
    // The role is tested at the click, so it is the role held now that counts, not the one held
    // when the form was filled.
    if (!session_->isChairman()) {
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("主席才具有修改权限"), QMessageBox::Ok);
        return;
    }
    // A network type this dialog does not offer goes back as it came.
    const int typeIndex = ui->nettypecomboBox->currentIndex();
    const std::string type = typeIndex < 0 ? content_.type : std::to_string(typeIndex);

    CConfContent change;
    change.AddConfContentInfo(gbkField(ui->roomnameEdit->text(), kMaxRoomNameBytes),
                              gbkField(ui->confTextEdit->toPlainText(), kMaxContentBytes),
                              std::to_string(ui->ispwcomboBox->currentIndex()),
                              ui->passwordEdit->text().toUtf8().toStdString(), type,
                              std::to_string(fieldNumber(ui->videomaxEdit->text())),
                              std::to_string(fieldNumber(ui->filemaxEdit->text())),
                              ui->begindateTimeEdit->text().toUtf8().toStdString(),
                              ui->enddateTimeEdit->text().toUtf8().toStdString(),
                              std::to_string(fieldNumber(ui->attemmaxlineEdit->text())),
                              std::to_string(ui->deptcomboBox->currentIndex()),
                              std::to_string(ui->deptvisiablecomboBox->currentIndex()));
    // Closes the document after its fields are added; the text is taken from it afterwards.
    change.FininshAdd();
    const std::string text = change.GetDoc();
    // send gives 0 when not connected. The dialog then stays open with the user's entries, so that
    // the change can be tried again.
    if (session_->send(text.data(), static_cast<int>(text.size()), Wire::AlterConferenceContent) <= 0) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("会议室设置没有发送，请检查与MCU服务器的连接 "), QMessageBox::Ok);
        return;
    }
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("会议室设置修改成功 "), QMessageBox::Ok);
    close();
}

void ConfSettingDialog::on_pushButton_2_clicked()
{
    close();
}
