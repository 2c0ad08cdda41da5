/*
 * Turns the ticked share types into either an immediate start or a request, depending on whether
 * the user is chairman. The chairman's path announces each chosen stream and marks him as
 * speaking. The other path checks for a chairman and a free screen, asks for confirmation, stores
 * the choices in the meeting state and sends the request.
 */
#include "selsharetypedialog.h"

#include "ui_selsharetypedialog.h"

#include "gbktext.h"
#include "meetingstate.h"
#include "yesnobox.h"
#include "wire.h"

namespace {
// The default for confirmRequest, which a caller may replace before the button is pressed.
bool askChairman()
{
    return YesNoBox::ask(QStringLiteral("是否向主席申请发言"), QStringLiteral("是"), QStringLiteral("否"),
                         QStringLiteral("发言申请"));
}
} // namespace

selShareTypeDialog::selShareTypeDialog(std::shared_ptr<FloorSession> session, QWidget *parent)
    : QDialog(parent)
    , confirmRequest(&askChairman)
    , ui(std::make_unique<Ui::selShareTypeDialog>())
    , session_(std::move(session))
{
    ui->setupUi(this);
    // Audio is announced or requested whatever this box shows; the other three are the ones read.
    ui->checkbox1->setChecked(true);
    ui->checkbox2->setChecked(true);
    // Their names do not follow the by-name pattern of the slots.
    connect(ui->checkbox3, &QCheckBox::stateChanged, this, &selShareTypeDialog::on_checkBox_3_stateChanged);
    connect(ui->checkbox4, &QCheckBox::stateChanged, this, &selShareTypeDialog::on_checkBox_4_stateChanged);
}

selShareTypeDialog::~selShareTypeDialog() = default;

void selShareTypeDialog::on_checkBox_3_stateChanged(int state)
{
    // Clearing the other box fires its own handler with Unchecked, which this test ignores, so the
    // two handlers do not chase each other. Both boxes may be clear at once.
    if (state == Qt::Checked)
        ui->checkbox4->setChecked(false);
}

void selShareTypeDialog::on_checkBox_4_stateChanged(int state)
{
    if (state == Qt::Checked)
        ui->checkbox3->setChecked(false);
}

void selShareTypeDialog::on_pushButton_clicked()
{
    if (session_->isChairman())
        takeFloor();
    else
        requestFloor();
}

void selShareTypeDialog::on_pushButton_2_clicked()
{
    close();
}

void selShareTypeDialog::takeFloor()
{
    // ownName returns a value, so a local copy keeps the pointer from data() valid for all the
    // calls below.
    const Wire::NameField own = session_->ownName();
    // The chairman's floor always carries his audio.
    session_->SendUserListData(own.data(), QStringLiteral("audio"), 1);
    if (ui->checkbox2->isChecked())
        session_->SendUserListData(own.data(), QStringLiteral("video"), 1);
    if (ui->checkbox3->isChecked())
        session_->SendUserListData(own.data(), QStringLiteral("screen"), 1);
    if (ui->checkbox4->isChecked())
        session_->SendUserListData(own.data(), QStringLiteral("file"), 1);
    session_->userListChanged();
    session_->showNotice(QStringLiteral("您已经获取了发言权"));
    session_->meeting().isSpeaking = true;
    session_->setSpeakButtonText(QStringLiteral("取消发言"));
    close();
}

void selShareTypeDialog::requestFloor()
{
    const bool noChairman = !session_->anyChairManPlay();
    const bool screenShown = session_->anyScreenPlay();
    if (noChairman) {
        session_->showNotice(QStringLiteral("会议室无主席，不能申请发言"));
        close();
        return;
    }
    // A screen already on show blocks only a request that includes the screen; audio, video or
    // file requests go on.
    if (ui->checkbox3->isChecked() && screenShown) {
        session_->showNotice(QStringLiteral("会议室有发言人正在屏幕共享，请稍后其取消屏幕共享再进行重试"));
        close();
        return;
    }
    // An empty function counts as a refusal. Testing it first also matters because calling an
    // empty std::function throws.
    if (!confirmRequest || !confirmRequest())
        return; // the dialog stays open
    // Audio is always asked for; the rest as ticked. The answer (45) reads them.
    session_->meeting().askCamera = ui->checkbox2->isChecked();
    session_->meeting().askScreen = ui->checkbox3->isChecked();
    session_->meeting().askDocument = ui->checkbox4->isChecked();
    // Sent after the three flags are stored, so an answer cannot meet the choices of an earlier
    // request. The temporary name lives until the end of this full expression, long enough for
    // readField to read it.
    session_->sendShortRequest(Wire::SpeakRequest, 0, GbkText::readField(session_->ownName().data(), Wire::kNameSize));
    close();
}
