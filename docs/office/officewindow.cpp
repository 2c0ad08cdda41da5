/*
 * Runs an office program for a document window and shows it inside a container widget. initApp
 * lets the container create the client and pass the start arguments, then fetches the application
 * object, its collection and its extended interface, and wraps the program's window if it reports
 * one. What differs between program kinds, such as member names, the order of quitting and the
 * event callbacks, is read from kind_. The toolbar, button and backup toggles keep their state
 * behind kind_.flags and end by giving the focus back to the container.
 */
#include "officewindow.h"

#include "config.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QResizeEvent>
#include <QPointer>
#include <QWindow>

#include <vector>

const char *const kOfficeMissingText = "没有安装WPS专业版（个人版的WPS不支持），技术联系方式请联系Brentavo客服";
const char *const kOfficeUnsupportedText = "当前办公软件不支持此功能";

namespace {

// One chooser serves all windows. While it is empty, chooseFile falls back to the Qt file dialogs.
OfficeDocumentWindow::FileChooser &fileChooser()
{
    static OfficeDocumentWindow::FileChooser chooser;
    return chooser;
}

BSTR allocText(const QString &text)
{
    return _XSysAllocStringLen(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::uint32_t>(text.size()));
}

} // namespace

void showOfficeBox(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), text);
    box.exec();
}

void postOfficeBox(const QString &text)
{
    if (!qApp)
        return;
    // Queued even when the caller is already on the GUI thread, so the caller goes on before a box
    // appears.
    QMetaObject::invokeMethod(
        qApp,
        [text] {
            // One box after the other, in the order of the events, never a
            // box opened inside the event loop of the one before.
            static QStringList pending;
            static bool showing = false;
            pending << text;
            // exec() runs its own event loop, so another post can arrive while a box is open. With
            // A on screen and B posted, this call only adds B and returns; the loop below, still
            // running for A, shows B once A is closed.
            if (showing)
                return;
            showing = true;
            while (!pending.isEmpty())
                showOfficeBox(pending.takeFirst());
            showing = false;
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Containers

OfficeContainer::OfficeContainer(const OfficeKind &kind, QWidget *parent) : QWidget(parent), kind_(kind)
{
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(1, 1, 1, 1);
}

OfficeContainer::~OfficeContainer() = default; // the window container and layout are children

IKRpcClient *OfficeContainer::initApplication()
{
    IKRpcClient *client = nullptr;
    if (kind_.factory(&client) != 0 || !client) {
        qDebug().noquote() << QStringLiteral("get WpsRpcClient erro");
        return nullptr;
    }
    BSTR path = allocText(QString::fromLatin1(kind_.programPath));
    client->setProcessPath(path);
    _XSysFreeString(path);

    // Six slots are filled below, so argumentCount must be at least 6; further slots stay null.
    // The numbers go as decimal text in the order window id, width, height, so a container of 800
    // by 600 passes "800" and then "600". winId() creates the native window if there is none yet.
    std::vector<BSTR> args(static_cast<std::size_t>(kind_.argumentCount), nullptr);
    const QString texts[] = {QStringLiteral("-shield"), QStringLiteral("-multiply"), QStringLiteral("-x11embed"),
                             QString::number(winId()), QString::number(width()), QString::number(height())};
    for (int i = 0; i < 6; ++i)
        args[static_cast<std::size_t>(i)] = allocText(texts[i]);
    client->setProcessArgs(kind_.argumentCount, args.data());
    // The strings are freed as soon as the call returns, so a client has to copy what it wants to
    // keep.
    for (BSTR arg : args)
        _XSysFreeString(arg);

    // Must be set before clientReady, because tellClient does nothing while client_ is null.
    client_ = client;
    clientReady();
    return client;
}

void OfficeContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (client_)
        client_->resizeWindow(width(), height());
}

void OfficeContainer::addContainerWin(QWidget *containerWin)
{
    // The container holds one wrapped window at a time; a new one replaces and deletes the one
    // before.
    if (windowContainer_) {
        layout_->removeWidget(windowContainer_);
        delete windowContainer_;
    }
    windowContainer_ = containerWin;
    layout_->addWidget(containerWin);
    if (kind_.stretchNewContainer)
        layout_->setStretchFactor(containerWin, 140);
    // The cast gives null for a container without a hot-key table, and then no filter is
    // installed.
    if (auto *keys = qobject_cast<HotKeyContainer *>(this))
        containerWin->installEventFilter(keys); // key presses that reach Qt pass the table
}

void HotKeyContainer::addHotKey(const QString &key, bool enabled)
{
    hotKeys_.insert(key, enabled);
    tellClient(key, enabled);
}

void HotKeyContainer::removeHotKey(const QString &key)
{
    // A key without an entry is let through, so the client is told true for a removed one.
    // Removing a key that was not in the table sends nothing.
    if (hotKeys_.remove(key))
        tellClient(key, true);
}

// Entries added before the program was started reached no client, so the whole table is sent as
// soon as there is one.
void HotKeyContainer::clientReady()
{
    for (auto it = hotKeys_.cbegin(); it != hotKeys_.cend(); ++it)
        tellClient(it.key(), it.value());
}

void HotKeyContainer::tellClient(const QString &key, bool allowed)
{
    if (!client_)
        return;
    // The table keeps each key in native text as the caller gave it, while the client takes
    // portable text. They differ where Qt translates key names: "Strg+S" on a German system
    // becomes "Ctrl+S".
    const QString portable = QKeySequence(key, QKeySequence::NativeText).toString(QKeySequence::PortableText);
    client_->setHotKey(reinterpret_cast<const char16_t *>(portable.utf16()), allowed);
}

bool HotKeyContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        int pressed = press->key();
        const Qt::KeyboardModifiers held = press->modifiers();
        // Key and modifiers are combined into one number, the way QKeySequence stores them: Ctrl+S
        // is 0x53 | 0x04000000 = 0x04000053. Other flags, such as the keypad's, are left out, so a
        // digit matches from either part of the keyboard.
        for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
            if (held & modifier)
                pressed |= int(modifier);
        const QKeySequence sequence(pressed);
        for (auto it = hotKeys_.cbegin(); it != hotKeys_.cend(); ++it) {
            const QKeySequence entry(it.key(), QKeySequence::NativeText);
            // Returning true swallows the key press. An allowed or unlisted key goes on to the
            // watched widget.
            if (sequence.matches(entry) == QKeySequence::ExactMatch && !it.value())
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Document windows

OfficeDocumentWindow::OfficeDocumentWindow(const OfficeKind &kind, OfficeContainer *container, QWidget *parent)
    : QWidget(parent), kind_(kind), container_(container)
{
    layout_ = new QHBoxLayout;
    layout_->setContentsMargins(1, 1, 1, 1);
    layout_->addWidget(container_);
    layout_->setStretchFactor(container_, 140);
    setLayout(layout_);
    adjustSize();
}

// Does not follow closeOrder: a running program is told to quit before its application object is
// released, and only then is the client forgotten. The container is deleted after
// destroyApplication, which still needs it.
OfficeDocumentWindow::~OfficeDocumentWindow()
{
    if (application_) {
        quitCall();
        application_.clear();
    }
    container_->destroyApplication();
    client_ = nullptr;
    if (kind_.deleteContainerAtOnce)
        delete container_; // the layout goes with the window
    else
        container_->deleteLater();
    container_ = nullptr;
    collection_.clear();
    extended_.clear();
}

void OfficeDocumentWindow::quitCall()
{
    // Three empty variants are not the same as no arguments: Invoke sees a count of 3 instead of
    // 0.
    if (kind_.quitTakesThreeEmpties)
        officeCall(application_.get(), "Quit", {KVariant(), KVariant(), KVariant()});
    else
        officeCall(application_.get(), "Quit");
}

void OfficeDocumentWindow::quitProgram()
{
    // Each kind lists its own steps and their order. Quit has to come before ReleaseApplication in
    // that list, since quitCall on a cleared application only gets E_POINTER back.
    for (const QuitStep step : kind_.closeOrder) {
        switch (step) {
        case QuitStep::Quit:
            quitCall();
            break;
        case QuitStep::ReleaseCollection:
            collection_.clear();
            break;
        case QuitStep::ReleaseExtended:
            extended_.clear();
            break;
        case QuitStep::ReleaseApplication:
            application_.clear();
            break;
        case QuitStep::ForgetClient:
            container_->destroyApplication();
            client_ = nullptr;
            break;
        }
    }
}

void OfficeDocumentWindow::setFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }

QString OfficeDocumentWindow::chooseFile(bool save, QWidget *parent, const QString &caption)
{
    if (fileChooser())
        return fileChooser()(save, parent, caption);
    return save ? QFileDialog::getSaveFileName(parent, caption) : QFileDialog::getOpenFileName(parent, caption);
}

QString OfficeDocumentWindow::protectionPassword()
{
    return Config().get(ConfigKeys::officeProtectPassword);
}

void OfficeDocumentWindow::box(const QString &text) { showOfficeBox(text); }

bool OfficeDocumentWindow::succeeded(HRESULT result, const char *failureText)
{
    // Any result that is not negative passes, so S_FALSE counts as success. E_NOTIMPL gets its own
    // text, because the program then lacks the function and the caller's failure text would
    // mislead.
    if (!FAILED(result))
        return true;
    box(result == E_NOTIMPL ? QString::fromUtf8(kOfficeUnsupportedText) : QString::fromUtf8(failureText));
    return false;
}

void OfficeDocumentWindow::focusContainer() { container_->setFocus(Qt::OtherFocusReason); }

void OfficeDocumentWindow::applicationCommand(const std::function<bool()> &steps)
{
    if (!application_)
        return focusContainer();
    // When the steps return false the focus stays where it is; with no application they are not
    // run at all.
    if (steps())
        focusContainer();
}

void OfficeDocumentWindow::initApp()
{
    if (application_)
        return;
    client_ = container_->initApplication();
    // kind_.application is a member pointer that picks one of the client's three get...Application
    // calls. On failure application_ stays null, so the next initApp starts over from the factory.
    if (!client_ || (client_->*kind_.application)(application_.put()) != 0 || !application_) {
        application_.clear();
        QMessageBox::information(nullptr, QStringLiteral("提示"), QString::fromUtf8(kOfficeMissingText));
        return;
    }
    officeGet(application_.get(), kind_.collectionMember, &collection_);
    extended_ = officeQuery(application_.get(), *kind_.extendedInterface);
    // The window id can only be asked through the extended interface. Without it the program keeps
    // running, but nothing is wrapped.
    if (!extended_)
        return;
    KVariant windowId;
    officeCall(extended_.get(), "get_EmbedWid", {}, nullptr, &windowId);
    // If the call fails and leaves the value empty, toInt gives 0, which embed takes as nothing to
    // wrap.
    embed(static_cast<std::uint64_t>(windowId.toInt()));
}

void OfficeDocumentWindow::embed(std::uint64_t windowId)
{
    // 0: nothing to wrap. Either the program made its window inside the
    // container itself, or it has none and the page stays empty.
    if (windowId == 0)
        return;
    QWindow *program = QWindow::fromWinId(static_cast<WId>(windowId));
    if (!program)
        return;
    // The wrapper starts as a child of this window; adding it to the container's layout makes it
    // the container's child.
    container_->addContainerWin(QWidget::createWindowContainer(program, this));
}

void OfficeDocumentWindow::closeApp()
{
    if (!application_)
        return;
    quitProgram();
}

void OfficeDocumentWindow::hideToolBar()
{
    kfc::ks_stdptr<OfficeObject> bars, bar;
    officeGet(application_.get(), "get_CommandBars", &bars);
    officeGet(bars.get(), "get_Item", &bar, {KVariant::text(QStringLiteral("Standard"))});
    // Checking the last object is enough: if get_CommandBars gave nothing, the get_Item call
    // failed on null and bar is null too.
    if (bar) {
        // The flag holds the value the next call will write, not the present state. If it is
        // false, this call hides the bar and the flag becomes true, so the call after that shows
        // it again.
        bool &visible = kind_.flags->toolBarVisible;
        officeCall(bar.get(), "put_Visible", {KVariant::boolean(visible)});
        visible = !visible;
    }
    focusContainer();
}

void OfficeDocumentWindow::hideToolBtn()
{
    kfc::ks_stdptr<OfficeObject> bars, bar, controls;
    officeGet(application_.get(), "get_CommandBars", &bars);
    officeGet(bars.get(), "get_Item", &bar, {KVariant::text(QString::fromLatin1(kind_.toolButtonBar))});
    if (!bar)
        return focusContainer();
    officeGet(bar.get(), "get_Controls", &controls);
    KVariant count;
    if (!controls || FAILED(officeCall(controls.get(), "get_Count", {}, nullptr, &count)))
        return focusContainer();
    bool &visible = kind_.flags->toolButtonsVisible;
    // The suite's collections count from 1, so with a count of 3 the items are 1, 2 and 3. A
    // control that cannot be fetched is skipped and the others are still set.
    for (std::int64_t i = 1; i <= count.toInt(); ++i) {
        kfc::ks_stdptr<OfficeObject> control;
        officeGet(controls.get(), "get_Item", &control, {KVariant::i4(static_cast<std::int32_t>(i))});
        if (control)
            officeCall(control.get(), "put_Visible", {KVariant::boolean(visible)});
    }
    visible = !visible;
    focusContainer();
}

void OfficeDocumentWindow::forceBackUpEnabled()
{
    bool &enabled = kind_.flags->forceBackup;
    // A kind that does not need the extended interface flips its flag even without one; officeCall
    // then just returns E_POINTER.
    if (extended_ || !kind_.backupFlagNeedsExtended) {
        officeCall(extended_.get(), "put_ForceBackupEnable", {KVariant::boolean(enabled)});
        enabled = !enabled;
    }
    focusContainer();
}

void OfficeDocumentWindow::registerCloseEvent()
{
    registerEvent(kind_.events.closeName, kind_.events.closeCallback);
}

void OfficeDocumentWindow::registerSaveEvent()
{
    registerEvent(kind_.events.saveName, kind_.events.saveCallback);
}

void OfficeDocumentWindow::registerEvent(const char16_t *name, OfficeEventFunction callback)
{
    if (!application_ || !client_)
        return focusContainer();
    // Only 0 counts as registered here, which is stricter than succeeded(), where any non-negative
    // result passes.
    const HRESULT result = client_->registerEvent(application_.get(), *kind_.events.interface, name, callback);
    box(result == 0 ? QStringLiteral("注册成功") : QStringLiteral("注册失败"));
    focusContainer();
}
