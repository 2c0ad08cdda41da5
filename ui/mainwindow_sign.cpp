// The meeting window's sign-in (the running attendance check, its
// one-second count and its upload), and why an audio device is unusable.
#include "mainwindow.h"

#include "gbktext.h"
#include "sign.h"
#include "wire.h"
#include "zembrica.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

void MainWindow::showAudioErrors()
{
    // Why the microphone or a speech output cannot be used, once per reason
    // (both speech outputs use the same device).
    QStringList reasons = session_.audioRoom().deviceErrors();
    reasons.removeAll(QString());
    reasons.removeDuplicates();
    for (const QString &reason : reasons)
        session_.ShowMessage(QStringLiteral("提示：") + reason + QLatin1Char(' '));
}

// ---------------------------------------------------------------------------
// Sign-in

void MainWindow::StartSign()
{
    CSignData &record = session_.records().sign().record();
    record.Clear();
    record.BeginSign();
    record.AddUser(GbkText::readField(session_.ownName().data(), Wire::kNameSize).toStdString(), 1);
    record.setRoomID(session_.roomState().roomId);
    if (!signIn_.isAutomatic())
        return;
    const QString own = session_.ownNameUnicode();
    for (const CPlayerData &user : session_.userListSnapshot()) {
        if (GbkText::readFieldUnicode(user.userName, Wire::kNameSize) == own)
            continue;
        record.AddUser(GbkText::readField(user.userName, Wire::kNameSize).toStdString(), 0);
    }
}

void MainWindow::OnTimeSetValue()
{
    // A fresh timer per sign-in: the previous one was released at its end,
    // so a second sign-in still counts once a second.
    if (!signTimer_) {
        signTimer_ = new QTimer(this);
        connect(signTimer_, &QTimer::timeout, this, &MainWindow::OnTimeValue);
    }
    signTimer_->start(1000);
}

void MainWindow::OnTimeValue()
{
    // Without limit (-1) the count never matches: the chairman ends it.
    if (signIn_.countSecond())
        CloseSignTimer();
}

void MainWindow::CloseSignTimer()
{
    if (signTimer_) {
        signTimer_->stop();
        signTimer_->deleteLater();
        signTimer_ = nullptr;
    }
    // Nobody is added once it is over.
    session_.records().sign().state = -1;
    session_.records().sign().record().FinishSign();
    signIn_.restoreDefaults();
    signIn_.resetCount();
    UpdateSignData();

    // No nested event loop: the GUI thread goes on while the box is open.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("签到结束 "),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();

    // The sign-in dialog, when it was opened: its history asks the server
    // again and its start page is cleared (its GetSign slot and its start
    // page's ClearContent slot).
    if (QDialog *signDialog = openers_->dialog(Opener::Sign)) {
        QMetaObject::invokeMethod(signDialog, "GetSign");
        // Found first, called after: clearing a page deletes objects of
        // its text document, which a list of all children would still hold.
        QList<QPointer<QObject>> startPages;
        for (QObject *child : signDialog->findChildren<QObject *>()) {
            if (child->inherits("SignStartDialog"))
                startPages << child;
        }
        for (const QPointer<QObject> &page : startPages) {
            if (page)
                QMetaObject::invokeMethod(page, "ClearContent");
        }
    }
}

void MainWindow::UpdateSignData()
{
    const std::string text = CSignDataMessage::UploadDocument(session_.records().sign().record());
    session_.SendDataType(text.data(), static_cast<int>(text.size()), Wire::SignUpload);
}
