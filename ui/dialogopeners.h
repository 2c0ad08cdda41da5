#pragma once

// How the meeting window opens the dialogs of its menus, tool bars and dock
// buttons. Each opener has one rule, fixed by the window: whether its
// dialog is made once and kept, made anew at every opening (the window
// keeping the newest, which is where the server's answers go) or run
// modally and discarded; with the window as parent or none; shown modal or
// not; and whether only the chairman may open it (the others are told why).
// The dialogs belong to other parts of the program: each is provided here
// once it exists, and the window's entries for a dialog that is not
// provided stay disabled.
//
// GUI thread only. Kept dialogs without a parent are deleted with this object.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QWidget;

// Every dialog the window opens, by the window slot that opens it.
enum class Opener {
    VideoSetting,       // OpenVideoSetting
    AudioSetting,       // OpenAudioSetting
    TurnVideoSetting,   // OpenTurnVideoSetting
    SelTurnVideoSetting, // OpenSelTurnVideoSetting
    SystemSetting,      // OpenSystemSetting
    RoomSetting,        // OpenRoomSetting
    FileShare,          // OpenFileShare
    AlterPassWord,      // OpenAlterPassWord
    ConferenceManager,  // OpenConferenceManager
    ConfSetting,        // OpenConfSetting
    P2PConnect,         // OpenP2PConnect
    LostPacket,         // OnLostPacket
    NoteDialog,         // OpenNoteDialog
    VoteManager,        // OpenVoteManager
    Voting,             // OpenVoting
    About,              // OpenAbout
    OnvifSetting,       // OpenOnvifSetting
    BannerSetting,      // OpenBannerSetting
    ScreenSetting,      // OpenScreenSettting
    MoreMsg,            // OpenMoreMsg
    Sign,               // OpenSign
    MoviePlayer,        // OpenMovie
    SpeakRequest,       // OpenAskTalk (while the user does not hold the floor)
};

class DialogOpeners
{
public:
    enum class Life {
        Kept,     // made on first use, shown again later
        New,      // made at every opening; the newest one is held
        RunModal, // made, run modally and deleted at every opening
    };
    struct Rule {
        Life life = Life::Kept;
        bool windowParent = true;
        bool modal = false;
        // Empty: everybody may open it; otherwise only the chairman, and the
        // others get this text in an information box.
        QString chairmanOnlyRefusal;
    };
    // A make that returns nullptr opens nothing: the dialog refused itself
    // (and told the user why).
    using Make = std::function<QDialog *(QWidget *parent)>;
    using Step = std::function<void(QDialog &)>;

    explicit DialogOpeners(QWidget *window);
    ~DialogOpeners();
    DialogOpeners(const DialogOpeners &) = delete;
    DialogOpeners &operator=(const DialogOpeners &) = delete;

    static Rule rule(Opener opener);

    // Provides an opener's dialog: how it is made, what is done before it
    // is shown and after. Its entries become usable.
    void provide(Opener opener, Make make, Step beforeShow = {}, Step afterShow = {});
    // The usual case: Dialog(QWidget *parent), with an optional method of
    // the dialog called before it is shown and one called after.
    template <typename Dialog>
    void provide(Opener opener, void (Dialog::*beforeShow)() = nullptr, void (Dialog::*afterShow)() = nullptr)
    {
        provide(
            opener, [](QWidget *parent) -> QDialog * { return new Dialog(parent); }, call(beforeShow),
            call(afterShow));
    }
    // Dialog(side, QWidget *parent): every dialog made shares the session's
    // side given, and keeps it as long as it lives.
    template <typename Dialog, typename Side>
    void provide(Opener opener, std::shared_ptr<Side> side, void (Dialog::*beforeShow)() = nullptr,
                 void (Dialog::*afterShow)() = nullptr)
    {
        provide(
            opener, [side](QWidget *parent) -> QDialog * { return new Dialog(side, parent); }, call(beforeShow),
            call(afterShow));
    }
    bool isProvided(Opener opener) const;

    // An entry (menu action, tool bar action) that opens this opener: it is
    // enabled exactly while the dialog is provided.
    void addEntry(Opener opener, QAction *action);

    // Opens the dialog by its rule. Returns the dialog now shown; nullptr
    // when it is not provided, the user may not open it, or it was run
    // modally and is gone. runModality applies to run-modal dialogs.
    QDialog *open(Opener opener, bool isChairman, Qt::WindowModality runModality = Qt::ApplicationModal);
    // The kept dialog, or the newest one made (nullptr when none lives).
    QDialog *dialog(Opener opener) const;

private:
    struct Entry {
        Make make;
        Step beforeShow;
        Step afterShow;
        QPointer<QDialog> current;
        QList<QPointer<QAction>> actions;
    };
    template <typename Dialog>
    static Step call(void (Dialog::*method)())
    {
        if (!method)
            return {};
        return [method](QDialog &dialog) { (static_cast<Dialog &>(dialog).*method)(); };
    }
    void refuse(const QString &text);

    QWidget *window_;
    std::map<Opener, Entry> entries_;
};
