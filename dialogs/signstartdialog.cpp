/*
 * Drives one sign-in from the form: the chosen duration and content go into the host's choices,
 * the host starts or closes the sign-in, and the session's sign record carries its state. One
 * button serves both ways, start() when nothing runs and endEarly() when something does. A sign-in
 * with a limit is followed by OnTimeCheck, which redraws the countdown each second and tidies up
 * once the state has become -1. Both ways of ending release the timer and go through backToIdle().
 */
#include "signstartdialog.h"

#include "ui_signstartdialog.h"

#include "gbktext.h"
#include "meetingrecords.h"
#include "recordtexts.h"

#include <QButtonGroup>
#include <QTimer>

namespace {

// The content travels in a field of 5000 bytes: 4999 of text.
constexpr int kContentBytes = 4999;

struct DurationChoice {
    int id;       // the button's id in the group
    int seconds;  // the window's duration
    int minutes;  // the countdown shown when chosen
};
// Each row ties a button to its duration and to the minutes first shown, so 300 seconds is button
// 2 and 05 minutes. The last row has no count to show and leaves the countdown at zero.
constexpr DurationChoice kChoices[] = {{1, 60, 1}, {2, 300, 5}, {3, 900, 15}, {4, -1, 0}};

// Falls back to the first row for a duration that is not in the table, so the caller gets an id
// that has a button: 900 gives button 3, 120 gives button 1.
const DurationChoice &choiceOfSeconds(int seconds)
{
    for (const DurationChoice &choice : kChoices) {
        if (choice.seconds == seconds)
            return choice;
    }
    return kChoices[0];
}

const DurationChoice &choiceOfId(int id)
{
    for (const DurationChoice &choice : kChoices) {
        if (choice.id == id)
            return choice;
    }
    return kChoices[0];
}

// Pads with a leading zero, 5 becoming "05"; a longer number is not cut.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

SignStartDialog::SignStartDialog(std::shared_ptr<DialogSession> session, SignHost host, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SignStartDialog>()), host_(std::move(host)), session_(std::move(session))
{
    ui->setupUi(this);
    durationButtons_ = new QButtonGroup(this);
    durationButtons_->addButton(ui->radioButton, 1);
    durationButtons_->addButton(ui->radioButton_2, 2);
    durationButtons_->addButton(ui->radioButton_3, 3);
    durationButtons_->addButton(ui->radioButton_4, 4);
    // idClicked comes only from the user's click, so the setChecked() calls in showDuration() and
    // backToIdle() do not come back into onRadioButtonClicked().
    connect(durationButtons_, &QButtonGroup::idClicked, this,
            &SignStartDialog::onRadioButtonClicked);
    ui->sign_type_comboBox->addItem(QStringLiteral("自动签到"));
    ui->sign_type_comboBox->setCurrentIndex(0);
    ui->sign_textEdit->setPlainText(RecordTexts::fromGbk(host_.choices.gbkContent()));
    showDuration(host_.choices.durationSeconds());
    if (session_->records().sign().isRunning())
        ui->begin_sign_pushButton->setText(QStringLiteral("结束签到"));
}

SignStartDialog::~SignStartDialog() = default;

QStringList SignStartDialog::countdown() const
{
    return {ui->h_lineEdit->text(), ui->m_lineEdit->text(), ui->s_lineEdit->text()};
}

void SignStartDialog::showDuration(int duration)
{
    const DurationChoice &choice = choiceOfSeconds(duration);
    durationButtons_->button(choice.id)->setChecked(true);
    showCountdown(0, choice.minutes, 0);
}

void SignStartDialog::showCountdown(int hours, int minutes, int seconds)
{
    ui->h_lineEdit->setText(twoDigits(hours));
    ui->m_lineEdit->setText(twoDigits(minutes));
    ui->s_lineEdit->setText(twoDigits(seconds));
}

void SignStartDialog::onRadioButtonClicked(int id)
{
    // A running sign-in keeps its duration.
    if (session_->records().sign().isRunning()) {
        // The click has already moved the mark, so it is put back on the button of the stored
        // duration.
        durationButtons_->button(choiceOfSeconds(host_.choices.durationSeconds()).id)->setChecked(true);
        return;
    }
    host_.choices.setDurationSeconds(choiceOfId(id).seconds);
    showDuration(host_.choices.durationSeconds());
}

void SignStartDialog::on_begin_sign_pushButton_clicked()
{
    if (session_->records().sign().isRunning())
        endEarly();
    else
        start();
}

void SignStartDialog::start()
{
    host_.choices.setAutomatic(ui->sign_type_comboBox->currentText() == QStringLiteral("自动签到"));
    host_.startSign();
    session_->showNotice(QStringLiteral("开始会议签到"));

    // Cut at a character boundary: a half character would end the text in garbage.
    QByteArray content = GbkText::fromUnicode(ui->sign_textEdit->toPlainText());
    // The limit counts GBK bytes, not characters. For 2500 two-byte characters, 5000 bytes, the
    // odd limit of 4999 leaves 4998 bytes, or 2499 characters.
    content.truncate(GbkText::fittingLength(content, kContentBytes));
    // An empty field changes neither the record's content nor the stored choice.
    if (!content.isEmpty()) {
        session_->records().sign().record().AddContent(content.toStdString());
        host_.choices.setGbkContent(content.toStdString());
    }

    if (host_.choices.durationSeconds() != SignInChoices::kWithoutLimit) {
        // The connection is made together with the timer, so a timer that still exists is only
        // restarted and does not tick twice a second.
        if (!countdownTimer_) {
            countdownTimer_ = new QTimer(this);
            connect(countdownTimer_, &QTimer::timeout, this, &SignStartDialog::OnTimeCheck);
        }
        countdownTimer_->start(1000);
        host_.startCounter();
    }
    ui->begin_sign_pushButton->setText(QStringLiteral("结束签到"));
    // OnTimeCheck takes -1 for an ended sign-in. The timer's first tick is delivered by the event
    // loop after this method returns, so it already finds 1 here.
    session_->records().sign().state = 1;
}

void SignStartDialog::OnTimeCheck()
{
    if (host_.choices.durationSeconds() != SignInChoices::kWithoutLimit) {
        // With a duration of 300 and 61 seconds elapsed, 239 remain, shown as 03 minutes and 59
        // seconds. The hours stay 0, as the longest limit offered is 15 minutes.
        const int remaining = host_.choices.durationSeconds() - host_.choices.elapsedSeconds();
        showCountdown(0, remaining / 60, remaining % 60);
        // Reaching the duration does not end anything here: this page waits until the state turns
        // -1.
        if (session_->records().sign().state != -1)
            return;
    } else if (session_->records().sign().state != -1) {
        return;
    }
    // The window ended the sign-in (its count reached the duration).
    showCountdown(0, 0, 0);
    releaseTimer();
    backToIdle();
    session_->records().sign().record().FinishSign();
}

void SignStartDialog::endEarly()
{
    const bool yes = RecordTexts::ask(nullptr, QStringLiteral("是否提前结束会议签到"), QStringLiteral("是"),
                                      QStringLiteral("否"));
    // The window's own count may have ended it while the question was open.
    if (!yes || !session_->records().sign().isRunning())
        return;
    releaseTimer();
    host_.closeSign();
    // Makes SignRecordDialog redraw on its next tick, since that page looks at nothing but this
    // flag.
    session_->records().sign().changed = 1;
    backToIdle();
    ui->sign_textEdit->clear();
    // One minute matches the first duration button, which backToIdle() has just checked.
    showCountdown(0, 1, 0);
    session_->showNotice(QStringLiteral("结束会议签到"));
}

// Shared by both endings. The state goes to -1 here, so the next press of the button starts a new
// sign-in instead of asking to end one.
void SignStartDialog::backToIdle()
{
    ui->begin_sign_pushButton->setText(QStringLiteral("开始签到"));
    session_->records().sign().state = -1;
    host_.choices.restoreDefaults();
    ui->radioButton->setChecked(true);
    ui->sign_type_comboBox->setCurrentIndex(0);
}

void SignStartDialog::releaseTimer()
{
    if (!countdownTimer_)
        return;
    countdownTimer_->stop();
    // OnTimeCheck gets here from the timer's own timeout signal, so the timer must outlive the
    // call and is deleted later by the event loop. The null pointer makes the next start() create
    // a new one.
    countdownTimer_->deleteLater();
    countdownTimer_ = nullptr;
}

void SignStartDialog::ClearContent()
{
    ui->sign_textEdit->clear();
}

void SignStartDialog::on_history_pushButton_clicked()
{
    emit historyRequested();
}
