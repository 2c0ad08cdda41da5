#pragma once

// What the three embedded office windows share. A document window (word
// processor, presentation, spreadsheet) starts its program through the RPC
// client, embeds the program's own X window in its container and holds the
// automation objects that its commands act on. The kinds differ in the
// factory, the program, the calls and a few orders, which OfficeKind names,
// and in their commands, which each kind's class keeps.
//
// GUI thread only. The program is a process of its own: it ends only
// through its own quit, which closeApp and the destructor ask for.

#include "officecall.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

class QHBoxLayout;

// The event callbacks a kind registers: one event interface, a close event
// and a save event.
struct OfficeEvents {
    const IID *interface;
    const char16_t *closeName;
    OfficeEventFunction closeCallback;
    const char16_t *saveName;
    OfficeEventFunction saveCallback;
};

// The tool-bar, button and backup operations' flags: kept for the whole
// run, one set per kind, false at start.
struct OfficeRunFlags {
    bool toolBarVisible = false;
    bool toolButtonsVisible = false;
    bool forceBackup = false;
    bool allToolsVisible = false;
};

// The steps of quitting the program, which each kind takes in its own order.
enum class QuitStep { Quit, ReleaseCollection, ReleaseExtended, ReleaseApplication, ForgetClient };

// Everything in which the three kinds differ but their commands.
struct OfficeKind {
    const char *name; // "wps", "wpp", "et": the debug lines' and the tests' name
    HRESULT (*factory)(IKRpcClient **client);
    const char *programPath;
    int argumentCount; // the last entry stays null when it is 7
    HRESULT (IKRpcClient::*application)(OfficeObject **application);
    const char *collectionMember;
    const IID *extendedInterface;
    bool stretchNewContainer; // presentation: the new container gets no stretch factor
    bool quitTakesThreeEmpties; // word processor: Quit(empty, empty, empty); the others Quit()
    QuitStep closeOrder[5]; // closeApp's steps
    bool deleteContainerAtOnce; // word processor: the destructor deletes it at once, the others later
    const char *toolButtonBar; // the bar whose buttons hideToolBtn turns
    bool backupFlagNeedsExtended; // word processor: the backup flag turns only with the extended application
    OfficeEvents events;
    OfficeRunFlags *flags;
};

// The embedding container: holds the client and the window container that
// wraps the program's window.
class OfficeContainer : public QWidget
{
    Q_OBJECT

public:
    OfficeContainer(const OfficeKind &kind, QWidget *parent);
    ~OfficeContainer() override;

    // Creates and prepares the client (program path and arguments, with this
    // container's native window id and size); null on failure.
    IKRpcClient *initApplication();
    // Forgets the client (the backend owns it).
    void destroyApplication() { client_ = nullptr; }
    QWidget *windowContainer() const { return windowContainer_; }

public slots:
    // Puts a new window container in place of the old one, which is deleted.
    void addContainerWin(QWidget *containerWin);

protected:
    // A new client has been prepared.
    virtual void clientReady() {}
    // The program's window keeps the container's size.
    void resizeEvent(QResizeEvent *event) override;

    const OfficeKind &kind_;
    IKRpcClient *client_ = nullptr;
    QHBoxLayout *layout_ = nullptr;
    QWidget *windowContainer_ = nullptr;
};

// A container with a hot-key table (word processor and spreadsheet): as the
// key filter of an object it swallows the key presses whose entry is false.
class HotKeyContainer : public OfficeContainer
{
    Q_OBJECT

public:
    using OfficeContainer::OfficeContainer;

    // The table also goes to the program, whose own window takes the key
    // presses that never reach ours.
    void addHotKey(const QString &key, bool enabled);
    void removeHotKey(const QString &key);
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void clientReady() override;

private:
    void tellClient(const QString &key, bool allowed);

    QMap<QString, bool> hotKeys_;
};

class OfficeDocumentWindow : public QWidget
{
    Q_OBJECT

public:
    // How a command asks for a file: open or save, parent, caption. The
    // system's file dialogs unless a test sets its own.
    using FileChooser = std::function<QString(bool save, QWidget *parent, const QString &caption)>;
    static void setFileChooser(FileChooser chooser);

    ~OfficeDocumentWindow() override;

    // Starts the program and embeds its window; does nothing while an
    // application is held. Without the suite an information box says so.
    void initApp();
    // Tells the program to quit and releases everything.
    void closeApp();

    void hideToolBar();
    void hideToolBtn();
    void forceBackUpEnabled();
    void registerCloseEvent();
    void registerSaveEvent();

    OfficeContainer *container() const { return container_; }
    bool hasApplication() const { return bool(application_); }
    bool hasExtendedApplication() const { return bool(extended_); }
    IKRpcClient *client() const { return client_; }

protected:
    OfficeDocumentWindow(const OfficeKind &kind, OfficeContainer *container, QWidget *parent);

    // The frame of a command that needs the application: without one it
    // only gives the focus back; with one it runs the steps and gives the
    // focus back when they all passed (a failed step has said so and ends
    // the command there).
    void applicationCommand(const std::function<bool()> &steps);

    static void box(const QString &text);
    // A command's step: a failed call shows its text and ends the command.
    static bool succeeded(HRESULT result, const char *failureText);
    // A step that takes an object: false ends the command, after the box
    // when the call failed, without one when it gave nothing.
    static bool fetched(OfficeObject *target, const char *member, kfc::ks_stdptr<OfficeObject> *object,
                        const char *failureText, std::initializer_list<KVariant> args = {})
    {
        return succeeded(officeGet(target, member, object, args), failureText) && *object;
    }
    // Gives the keyboard focus to the container.
    void focusContainer();
    QString chooseFile(bool save, QWidget *parent, const QString &caption);
    // The document-protection password (a setting).
    static QString protectionPassword();

    const OfficeKind &kind_;
    IKRpcClient *client_ = nullptr;
    OfficeContainer *container_ = nullptr;
    kfc::ks_stdptr<OfficeObject> application_;
    kfc::ks_stdptr<OfficeObject> extended_;
    kfc::ks_stdptr<OfficeObject> collection_;
    QHBoxLayout *layout_ = nullptr;

private:
    // The quit, the releases and the forgetting of the client, in the kind's order.
    void quitProgram();
    void quitCall();
    void embed(std::uint64_t windowId);
    void registerEvent(const char16_t *name, OfficeEventFunction callback);
};

// A kind's commands by their names, filled once; the kinds' command
// dispatch (slotButtonClick) looks a name up in it.
template <typename Window>
class OfficeCommandTable
{
public:
    using Command = void (Window::*)();
    OfficeCommandTable(std::initializer_list<std::pair<const char *, Command>> entries)
    {
        for (const auto &entry : entries)
            commands_.insert(QString::fromUtf8(entry.first), entry.second);
    }
    // Runs the command to its end; a name not in the table does nothing.
    void run(Window *window, const QString &name) const
    {
        if (const Command command = commands_.value(name))
            (window->*command)();
    }

private:
    QMap<QString, Command> commands_;
};

// A modal box "提示" with the text, no parent, no icon (GUI thread).
void showOfficeBox(const QString &text);
// The same box from any thread, the suite's callbacks' among them: it is
// shown later on the GUI thread, never on the caller's.
void postOfficeBox(const QString &text);

// The text of the box shown when the suite cannot be started or reached.
extern const char *const kOfficeMissingText;
// The text of a command's box when the suite has no such operation.
extern const char *const kOfficeUnsupportedText;
