#pragma once

// What the two rotation dialogs ("视频轮巡", "视频非同步切换") share: their
// participant list, the window counts, the chairman's right and their
// calls into the session's window binding.
//
// GUI thread only.

#include "dialogsession.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QWidget;

// What the rotation dialogs ask of the session besides a meeting dialog's part.
class TurnVideoSession : public DialogSession
{
public:
    static std::shared_ptr<TurnVideoSession> of(Zembrica &session);

    // Whether the participant (GBK) sends no camera video.
    virtual bool isHasNoVideo(const char *name) const = 0;
    // Binds the window to the participant's video, with the caption line or not.
    virtual void OpenTurnVideoPlayer(const char *name, int window, bool captionLine) = 0;
    // Ends the participant's stream of that kind in every window.
    virtual void unSelectPlayer(const char *name, int kind) = 0;
};

namespace TurnVideoForm {

// "1", "2", "4", "8", "9", "12", "16", with "4" selected.
void fillWindowCounts(QComboBox *box);
// One 20-pixel row with a check box per participant who sends camera
// video, in the user list's order.
void fillParticipants(TurnVideoSession &session, QListWidget *list);
void checkAll(QListWidget *list, bool checked);
QStringList checkedNames(QListWidget *list);

// False, after telling the user, unless the local user is the chairman.
bool isChairmanOrRefuse(TurnVideoSession &session, QWidget *parent);
// Whether the participant is in the room now.
bool isPresent(TurnVideoSession &session, const QString &name);
// Binds the window to the participant's video (the session's binding).
void openPlayer(TurnVideoSession &session, const QString &name, int window, bool withText);
// Stops every chosen participant's video in every window.
void closePlayers(TurnVideoSession &session, const QStringList &names);

} // namespace TurnVideoForm
