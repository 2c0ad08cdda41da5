/*
 * Opens the window's dialogs from a fixed set of rules and a map of registered makers. provide and
 * addEntry may come in either order: an action added early is enabled by provide, one added later
 * by looking up the maker. open checks registration, then the chairman rule, then the lifetime,
 * before it makes or reuses a dialog. The held dialog sits in a QPointer, which turns null when
 * the dialog is deleted elsewhere, so the next opening makes a new one.
 */
#include "dialogopeners.h"

#include <QAction>
#include <QMessageBox>
#include <QWidget>

// The braces fill Rule in order: life, windowParent, modal, refusal text. Sign, for example, is
// kept, has the window as parent, is modal and is for the chairman only.
DialogOpeners::Rule DialogOpeners::rule(Opener opener)
{
    using L = Life;
    switch (opener) {
    case Opener::VideoSetting:
    case Opener::AudioSetting:
    case Opener::P2PConnect:
        return {L::New, true, false, {}};
    case Opener::TurnVideoSetting:
    case Opener::SelTurnVideoSetting:
    case Opener::SystemSetting:
    case Opener::LostPacket:
    case Opener::NoteDialog:
        return {L::Kept, true, false, {}};
    case Opener::RoomSetting:
        return {L::New, false, true, {}};
    case Opener::FileShare:
    case Opener::AlterPassWord:
    case Opener::ConfSetting:
    case Opener::MoreMsg:
        return {L::New, true, true, {}};
    case Opener::ConferenceManager:
        return {L::Kept, false, false, {}};
    case Opener::VoteManager:
        return {L::Kept, false, true, QStringLiteral("主席才有管理投票和发布投票权限")};
    case Opener::Voting:
        return {L::Kept, false, true, {}};
    case Opener::Sign:
        return {L::Kept, true, true, QStringLiteral("主席才具有发起签到权限")};
    case Opener::MoviePlayer:
        // Made while the window holds none; it is deleted when it closes.
        return {L::Kept, true, false, QStringLiteral("主席才有远程流媒体播放权限")};
    case Opener::SpeakRequest:
        return {L::RunModal, false, true, {}};
    case Opener::About:
    case Opener::OnvifSetting:
    case Opener::BannerSetting:
    case Opener::ScreenSetting:
        return {L::RunModal, false, true, {}};
    }
    return {};
}

DialogOpeners::DialogOpeners(QWidget *window)
    : window_(window)
{
}

DialogOpeners::~DialogOpeners()
{
    // Kept dialogs without a parent are ours; the others go with the window.
    for (auto &entry : entries_) {
        // A dialog that is already gone reads as null here, and one with a parent is left to it,
        // so neither is deleted twice.
        if (entry.second.current && !entry.second.current->parent())
            delete entry.second.current.data();
    }
}

void DialogOpeners::provide(Opener opener, Make make, Step beforeShow, Step afterShow)
{
    // Finds the entry addEntry may have made, with its actions, or creates one. Providing again
    // replaces the maker but leaves a dialog already held as it is.
    Entry &entry = entries_[opener];
    entry.make = std::move(make);
    entry.beforeShow = std::move(beforeShow);
    entry.afterShow = std::move(afterShow);
    for (const QPointer<QAction> &action : entry.actions) {
        if (action)
            action->setEnabled(true);
    }
}

bool DialogOpeners::isProvided(Opener opener) const
{
    const auto found = entries_.find(opener);
    // An entry alone is not enough: addEntry creates one whose make is still empty.
    return found != entries_.end() && found->second.make;
}

void DialogOpeners::addEntry(Opener opener, QAction *action)
{
    action->setEnabled(isProvided(opener));
    entries_[opener].actions << action;
}

QDialog *DialogOpeners::dialog(Opener opener) const
{
    const auto found = entries_.find(opener);
    return found == entries_.end() ? nullptr : found->second.current.data();
}

void DialogOpeners::refuse(const QString &text)
{
    // Not run modally: the GUI thread never waits on an information box.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok);
    // The box has no parent to delete it, so it must delete itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

QDialog *DialogOpeners::open(Opener opener, bool isChairman, Qt::WindowModality runModality)
{
    if (!isProvided(opener))
        return nullptr;
    const Rule how = rule(opener);
    if (!how.chairmanOnlyRefusal.isEmpty() && !isChairman) {
        refuse(how.chairmanOnlyRefusal);
        return nullptr;
    }
    // A reference into a std::map stays valid when the calls below add other entries.
    Entry &entry = entries_[opener];
    QWidget *parent = how.windowParent ? window_ : nullptr;

    // On this path the rule's modal field and afterShow are not used, and current stays unset, so
    // dialog() does not find a dialog that is running.
    if (how.life == Life::RunModal) {
        QPointer<QDialog> dialog = entry.make(parent);
        if (!dialog)
            return nullptr;
        dialog->setWindowModality(runModality);
        if (entry.beforeShow)
            entry.beforeShow(*dialog);
        dialog->exec();
        // The window may have gone while the dialog ran.
        delete dialog.data();
        return nullptr;
    }

    // A New opener ignores the dialog it holds: opened twice, it has two dialogs and current names
    // the second.
    QDialog *dialog = how.life == Life::Kept ? entry.current.data() : nullptr;
    if (!dialog) {
        dialog = entry.make(parent);
        if (!dialog)
            return nullptr;
        // A dialog made at every opening goes when it is closed; a kept one
        // is shown again.
        if (how.life == Life::New)
            dialog->setAttribute(Qt::WA_DeleteOnClose);
        entry.current = dialog;
    }
    // Runs at every opening, also for a kept dialog shown again.
    if (entry.beforeShow)
        entry.beforeShow(*dialog);
    // Comes before show(), because a change of modality does not take effect on a visible window.
    dialog->setModal(how.modal);
    dialog->show();
    // A kept dialog may still be open behind other windows, where show() alone would not bring it
    // forward.
    dialog->raise();
    dialog->activateWindow();
    if (entry.afterShow)
        entry.afterShow(*dialog);
    return dialog;
}
