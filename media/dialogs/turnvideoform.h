#pragma once

// What the two rotation dialogs ("视频轮巡", "视频非同步切换") share: their
// participant list, the window counts, the chairman's right and their
// calls into the session's window binding.
//
// GUI thread only.

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QWidget;

namespace TurnVideoForm {

// "1", "2", "4", "8", "9", "12", "16", with "4" selected.
void fillWindowCounts(QComboBox *box);
// One 20-pixel row with a check box per participant who sends camera
// video, in the user list's order.
void fillParticipants(QListWidget *list);
void checkAll(QListWidget *list, bool checked);
QStringList checkedNames(QListWidget *list);

// False, after telling the user, unless the local user is the chairman.
bool isChairmanOrRefuse(QWidget *parent);
// Whether the participant is in the room now.
bool isPresent(const QString &name);
// Binds the window to the participant's video (the session's binding).
void openPlayer(const QString &name, int window, bool withText);
// Stops every chosen participant's video in every window.
void closePlayers(const QStringList &names);

} // namespace TurnVideoForm
