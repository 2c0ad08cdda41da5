/*
 * An on-screen keyboard that follows the input focus, with pages for letters, symbols, Chinese
 * candidates and numbers. initData installs the event filter, and then focus changes and presses
 * choose the target field, and needInput decides whether the panel opens for it. Key clicks arrive
 * in btnClicked: in Chinese mode letters collect in labPinYin and pinYinHelper_ looks up
 * candidates, while other text goes straight to insertValue. From there the text leaves as a key
 * event sent to the target or, in onlyControl mode, as the receiveValue signal. The pinyin label,
 * the candidate labels and targetWidget are shared by nearly every path, so a change of page or
 * input type clears the pinyin first. Paths and onlyControl must be set before initData runs.
 */
#include "frminput2019.h"

#include "apppaths.h"
#include "frminputnumber.h"
#include "ui_frminput2019.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A press and release closer together than this is a flick of the strip.
constexpr int kFlickMaxMs = 599;
// Distance a flick adds to or takes from the scroll bar's value: a strip at 100 glides to 450 or
// towards -250, where the bar stops at its minimum.
constexpr int kFlickStripPx = 350;
constexpr int kFlickMorePx = 150;
// A finger must move this far before the strip scrolls, and then scrolls by it.
constexpr int kScrollStepPx = 5;
constexpr int kMoreLabelHeightPx = 44;

} // namespace

// Set by Instance() and reset by the destructor, so it doesn't point at a deleted panel.
frmInput2019 *frmInput2019::self = nullptr;

// Builds the panel on the first call, without a parent, so no other widget deletes it. The second
// test under the lock keeps a caller that waited from building another one.
frmInput2019 *frmInput2019::Instance()
{
    if (!self) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        if (!self)
            self = new frmInput2019;
    }
    return self;
}

// initForm only fills in fields; it has to come first because initServer's steps read them, for
// example autoRepeat in initBtn and onlyTouch in setColor.
frmInput2019::frmInput2019(QWidget *parent) : QWidget(parent), ui(new Ui::frmInput2019)
{
    // Registers the compiled-in resources, which is needed when they are linked from a static
    // library, before anything looks up a ":/" path.
    Q_INIT_RESOURCE(keyboard);
    ui->setupUi(this);
    initForm();
    initServer();
    // Lets the creator change the settings before the data folder is read.
    QTimer::singleShot(100, this, &frmInput2019::initData);
}

frmInput2019::~frmInput2019()
{
    // The next Instance() builds a fresh panel on a freshly opened engine.
    if (self == this)
        self = nullptr;
    pinYinGoogle.close();
    delete ui;
}

// Takes effect only when called before initData, which opens the dictionary with this path; later
// calls change just the field.
void frmInput2019::setUserPath(const QString &userPath)
{
    this->userPath = userPath;
}

void frmInput2019::setEngine(PinYinEngine *engine)
{
    pinYinHelper_.setEngine(engine);
}

void frmInput2019::initForm()
{
    // The window must never accept the focus: a click on a key would otherwise take it from the
    // field being typed into.
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                   | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);

    dragOffset = QPoint(0, 0);
    mousePressed = false;
    isTraditional = false;
    isUpper = false;
    charType = 0;
    targetWidget = nullptr;

    autoRepeat = true;
    onlyControl = false;
    onlyTouch = false;
    hideLabelNoText = true;
    useHardKeyBoard = false;

    // Defaults for the data and user folders; setDbPath and setUserPath can replace them until
    // initData reads them.
    dbPath = AppPaths::applicationFolder();
    userPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Matched with inherits(), so subclasses count too: a QSpinBox is accepted through
    // QAbstractSpinBox. Names instead of types avoid linking against the web and Quick modules.
    classNames = QStringList{QStringLiteral("QLineEdit"),
                             QStringLiteral("QTextEdit"),
                             QStringLiteral("QPlainTextEdit"),
                             QStringLiteral("QAbstractSpinBox"),
                             QStringLiteral("QComboBox"),
                             QStringLiteral("QQuickWidget"),
                             QStringLiteral("QWebView"),
                             QStringLiteral("QtWebEngineCore::RenderWidgetHostViewQtDelegateWidget")};
}

// The order matters. Labels and the number pad must exist before fonts and spacing are set, the
// helpers need their labels before setInputType clears the candidates, and setFixedSize2 must
// store the size before setWidgetVisible applies it.
void frmInput2019::initServer()
{
    initBtn();
    initLab();
    initAnimation();
    initInputNumber();
    initClass();

    setFontInfo(font().family(), 20, 18);
    setFixedSize2(650, 280);
    setIconSize(20, 20);
    setSpacing(6);
    setTopHeight(40);
    setPosition(QStringLiteral("control"));
    setInputType(QStringLiteral("english"));
    setStyleName(QStringLiteral("black"));
    setUseHardKeyBoard(false);
}

// Connects the letter and symbol keys to btnClicked and marks the keys of the first two letter
// rows as btnLetter; in Chinese mode only marked keys add to the pinyin.
void frmInput2019::initBtn()
{
    QList<QPushButton *> inputKeys = ui->widgetLetter->findChildren<QPushButton *>();
    inputKeys += ui->widgetChar->findChildren<QPushButton *>();
    for (QPushButton *btn : qAsConst(inputKeys)) {
        btn->setProperty("btnInput", true);
        connect(btn, &QPushButton::clicked, this, &frmInput2019::btnClicked);
    }

    QList<QPushButton *> letterKeys = ui->widgetLetter1->findChildren<QPushButton *>();
    letterKeys += ui->widgetLetter2->findChildren<QPushButton *>();
    for (QPushButton *btn : qAsConst(letterKeys))
        btn->setProperty("btnLetter", true);

    // Gathered before the number pad is built, so the pad's own keys are not in this list and
    // setAutoRepeat has to forward to the pad separately.
    btns = findChildren<QPushButton *>();
    initBtn(btns);
}

// NoFocus leaves the focus in the field while a key is clicked, and "noinput" makes needInput
// refuse the key as a target.
void frmInput2019::initBtn(const QList<QPushButton *> &btns)
{
    for (QPushButton *btn : btns) {
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setProperty("noinput", true);
        btn->setAutoRepeat(autoRepeat);
        btn->setAutoRepeatDelay(500);
    }
}

// Builds all candidate labels once: five for the physical-keyboard strip, and 256 each for the
// scrolling strip and the more page. The helpers later work with these fixed lists, so labels are
// shown or hidden, not created per search.
void frmInput2019::initLab()
{
    labChCount = 5;
    for (int i = 0; i < labChCount; ++i) {
        auto *lab = new QLabel(ui->widgetCh);
        lab->setProperty("labCh", true);
        ui->layoutCh->addWidget(lab);
        labCh.append(lab);
    }

    maxCountCn = 256;
    for (int i = 0; i < maxCountCn; ++i) {
        auto *lab = new QLabel(ui->widgetCn);
        lab->setAlignment(Qt::AlignCenter);
        lab->setProperty("labCn", true);
        ui->layoutCn->addWidget(lab);
        labCn.append(lab);
    }

    columnCount = 8;
    for (int i = 0; i < maxCountCn; ++i) {
        auto *lab = new QLabel(ui->widgetMore);
        lab->setAlignment(Qt::AlignCenter);
        lab->setProperty("labMore", true);
        // Fills the grid row by row: with 8 columns, label 19 goes to row 2, column 3.
        ui->layoutMore->addWidget(lab, i / columnCount, i % columnCount);
        labMore.append(lab);
    }
    // Keeps a short list at the top of the more page.
    ui->layoutMore->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding),
                            labMore.size() / columnCount + 1, 0);

    // Disabled labels get no highlight from the style sheet. A tap on labMore still works, because
    // an event filter sees the press before the disabled label can drop it.
    ui->lab1->setEnabled(false);
    ui->lab2->setEnabled(false);
    ui->labPinYin->setEnabled(false);
    ui->labMore->setEnabled(false);
}

// Each animation drives a scroll bar's value directly; filterScrollArea sets its start and end and
// starts it after a flick. The curve starts fast and slows down.
void frmInput2019::initAnimation()
{
    animationCn = new QPropertyAnimation(ui->scrollAreaCn->horizontalScrollBar(), "value", this);
    animationCn->setEasingCurve(QEasingCurve::OutCirc);
    animationCn->setDuration(500);
    animationMore = new QPropertyAnimation(ui->scrollAreaMore->verticalScrollBar(), "value", this);
    animationMore->setEasingCurve(QEasingCurve::OutCirc);
    animationMore->setDuration(500);
}

void frmInput2019::initInputNumber()
{
    numberType = QStringLiteral("number");
    frmNumber = new frmInputNumber;
    // Adding the pad to the layout makes it a child of the panel's widgets, so it is deleted with
    // them.
    ui->layoutMain->addWidget(frmNumber);
    frmNumber->setInput(this);
    frmNumber->setBtns({ui->btnDelete, ui->btnSpace, ui->btnEnter, ui->btnClose});
    frmNumber->initClicked();
    frmNumber->hide();
}

// Must run after initLab: the label lists are handed over here and would be empty before it.
void frmInput2019::initClass()
{
    pinYinCustom.setInput(this);
    pinYinChar.setInput(this);
    pinYinChar.setBtns(ui->widgetChar->findChildren<QPushButton *>());
    pinYinHelper_.setInput(this);
    pinYinHelper_.setLabs(labCh, labCn, labMore);
}

void frmInput2019::initData()
{
    // Runs once, whoever calls it first (the start-up timer or a test).
    if (dataLoaded)
        return;
    // Set before the work starts, so a call that comes in meanwhile returns at once.
    dataLoaded = true;

    // In onlyControl mode only the panel's own parts are watched; fields and physical keys
    // elsewhere are not seen. The mode is read here once, so switching it later doesn't move the
    // filters.
    if (onlyControl) {
        const QList<QObject *> watched{this, ui->labType, ui->labType2, ui->labMore, ui->widgetCn, ui->widgetMore};
        for (QObject *obj : watched)
            obj->installEventFilter(this);
        for (QLabel *lab : qAsConst(labCh))
            lab->installEventFilter(this);
        for (QLabel *lab : qAsConst(labCn))
            lab->installEventFilter(this);
        for (QLabel *lab : qAsConst(labMore))
            lab->installEventFilter(this);
    } else {
        connect(qApp, &QApplication::focusChanged, this, &frmInput2019::focusChanged);
        // From here on the events of all objects in the GUI thread pass through eventFilter, so
        // its early tests have to stay cheap.
        qApp->installEventFilter(this);
    }

    // The engine creates its user dictionary there.
    QDir().mkpath(userPath);
    pinYinGoogle.open(dbPath, userPath);
    pinYinCustom.readChinese();
}

// Widens some icons beyond the base size: with 20 by 20 the delete icon becomes 30 by 20 and the
// close icon 25 by 23. showEvent runs this on the first show only, so setIconSize has to be called
// before that.
void frmInput2019::initIconSize()
{
    const int w = iconWidth;
    const int h = iconHeight;
    ui->btnUpper->setIconSize(QSize(w + 3, h));
    ui->btnDelete->setIconSize(QSize(w + 10, h));
    ui->btnDelete2->setIconSize(QSize(w + 10, h));
    ui->btnEnter->setIconSize(QSize(w + 3, h));
    ui->btnEnter2->setIconSize(QSize(w + 3, h));
    ui->btnClose->setIconSize(QSize(w + 5, h + 3));
    ui->btnClose2->setIconSize(QSize(w + 5, h + 3));
}

// True when the target is one of the accepted classes, is not marked "noinput" and is not
// read-only. No target gives false.
bool frmInput2019::needInput()
{
    QWidget *target = targetWidget;
    if (!target)
        return false;

    bool isTextWidget = false;
    for (const QString &className : qAsConst(classNames)) {
        if (!target->inherits(className.toLatin1().constData()))
            continue;
        // A combo box only takes text when the user may edit it.
        if (className == QLatin1String("QComboBox") && !target->property("editable").toBool())
            continue;
        isTextWidget = true;
        break;
    }
    if (!isTextWidget)
        return false;
    if (target->property("noinput").toBool())
        return false;
    // A widget without a readOnly property yields an invalid value, which reads as false, so it
    // counts as writable.
    return !target->property("readOnly").toBool();
}

// Reports whether the target hides or protects its text: a line edit with any echo mode but
// Normal, so NoEcho and PasswordEchoOnEdit count too, or any widget with the hidden-text or
// sensitive-data hint.
bool frmInput2019::isTargetSecret() const
{
    QWidget *target = targetWidget;
    if (!target)
        return false;
    if (auto *lineEdit = qobject_cast<QLineEdit *>(target)) {
        if (lineEdit->echoMode() != QLineEdit::Normal)
            return true;
    }
    return target->inputMethodHints() & (Qt::ImhHiddenText | Qt::ImhSensitiveData);
}

void frmInput2019::focusChanged(QWidget *oldWidget, QWidget *nowWidget)
{
    Q_UNUSED(oldWidget)
    // Some platforms activate every window that is shown, the panel too, and
    // so take the focus off the field: the target stays what it is. The
    // field typed into stays the target; a field the panel has let go of
    // (one that takes no text, hidden for a moment later) stays let go of,
    // whether that activation arrives before the panel hides or after.
    if (!nowWidget && QApplication::activeWindow() == this)
        return;
    // Stored before the tests below, because needInput and showPanel read the target from the
    // field.
    targetWidget = nowWidget;
    if (!nowWidget) {
        hidePanel(true);
        return;
    }
    if (nowWidget == this || isAncestorOf(nowWidget))
        return;
    if (nowWidget->property("noinput").toBool() || nowWidget->property("readOnly").toBool()) {
        // Hides from the event loop, once the focus change has been dealt with. Passing this as
        // the context drops the call if the panel is destroyed first.
        QTimer::singleShot(1, this, [this] { hidePanel(true); });
        return;
    }
    if (needInput())
        showPanel();
    else
        hidePanel(true);
}

// Chooses between the number pad and the other pages for the current target, then places and shows
// the panel. A disabled panel stays hidden.
void frmInput2019::showPanel()
{
    if (!isEnabled() || !targetWidget)
        return;

    // The field's own "flag" is read first and a spin box forces "number". If neither gives
    // "number", the flag of the field's grandparent replaces it, so a container can ask for the
    // pad on behalf of the fields inside it.
    QString kind = targetWidget->property("flag").toString();
    if (targetWidget->inherits("QAbstractSpinBox"))
        kind = QStringLiteral("number");
    QWidget *parent = targetWidget->parentWidget();
    if (kind != QLatin1String("number") && parent && parent->parentWidget())
        kind = parent->parentWidget()->property("flag").toString();

    if (kind == QLatin1String("number")) {
        if (inputType != numberType) {
            hide();
            setInputType(numberType);
        }
        // Puts the symbol page back on its first set, even when the pad was already in use.
        pinYinChar.setCharType(0, ui->btnChar2);
    } else if (inputType == numberType) {
        // Leaving the pad leads to the English letters, whatever was in use before it. Other input
        // types are kept from field to field.
        hide();
        setInputType(QStringLiteral("english"));
    }

    pinYinHelper_.movePosition();
    show();
}

// With clear the target is forgotten, even if the panel is already hidden. Without it the target
// stays, so a press on the field that still has the focus can reopen the panel through
// filterOther.
void frmInput2019::hidePanel(bool clear)
{
    if (clear)
        targetWidget = nullptr;
    if (!isVisible())
        return;
    // A simulated tap on the arrow folds the more page. This has to come before hide(), because
    // isVisible() is false for the children of a hidden panel.
    if (ui->widgetMore->isVisible())
        sendEvent(1, QString());
    // Without candidates the tap above does nothing; the letters must come back.
    if (!ui->widgetChinese->isHidden())
        setWidgetVisible(1);
    pinYinHelper_.clearChinese();
    ui->labPinYin->clear();
    hide();
}

// Types 0 and 1 press the panel's language label and its more arrow; types 2, 3 and 4 send
// Backspace, Enter and text to the target. The label presses act through eventFilter, so they do
// nothing until initData has installed it. The events are delivered before the call returns, which
// is why they can live on the stack.
void frmInput2019::sendEvent(quint8 type, const QString &text)
{
    if (type == 0 || type == 1) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QWidget *receiver = ui->labMore;
        // labType2 stands in when labType is hidden. isVisibleTo ignores whether the panel itself
        // is shown.
        if (type == 0)
            receiver = ui->labType->isVisibleTo(this) ? ui->labType : ui->labType2;
        QCoreApplication::sendEvent(receiver, &press);
        return;
    }
    if (!targetWidget)
        return;

    // Our own key presses pass the application filter too; the physical
    // keyboard handling must not take them for typed keys.
    const bool wasSending = sendingEvent;
    sendingEvent = true;
    if (type == 2) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), false, 1);
        QCoreApplication::sendEvent(targetWidget, &key);
    } else if (type == 3) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QStringLiteral("\n"));
        QCoreApplication::sendEvent(targetWidget, &key);
    } else if (type == 4) {
        // There is no key code: the text carries everything, so a word of several characters goes
        // in as one event.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(targetWidget, &key);
    }
    // Restores the earlier value instead of false, so a nested call doesn't end the marking of the
    // outer one.
    sendingEvent = wasSending;
}

// The common exit for typed text and chosen candidates. It folds the more page and clears the
// pinyin, but not the candidate list; callers that commit Chinese text call clearChinese
// afterwards.
void frmInput2019::insertValue(const QString &value)
{
    mousePressed = false;
    // Physical-keyboard candidates read "n. word": only the word goes in.
    QString v = value;
    // "2. 你好" becomes "你好". A lone space is let through unsplit, because splitting it would leave
    // an empty string and the space would be lost.
    if (value != QLatin1String(" "))
        v = value.split(QLatin1Char(' ')).last();

    if (onlyControl) {
        // Must precede clearValue, which empties the pinyin label that is saved along with the
        // word. The signal goes out last, when the panel is already reset.
        pinYinCustom.saveChinese(v.trimmed(), ui->labPinYin->text());
        clearValue();
        emit receiveValue(v);
        return;
    }
    if (!targetWidget)
        return;

    pinYinCustom.saveChinese(v.trimmed(), ui->labPinYin->text());
    // Applied after saving, so the stored word keeps its own case.
    if (targetWidget->property("upper").toBool())
        v = v.toUpper();
    if (!v.isEmpty())
        sendEvent(4, v);
    clearValue();
}

void frmInput2019::deleteValue()
{
    if (targetWidget)
        sendEvent(2, QString());
}

// Returns to the letters only if the candidate page is open, so committing text on the symbol page
// doesn't switch the page.
void frmInput2019::clearValue()
{
    clearScroll();
    ui->labPinYin->clear();
    if (!ui->widgetChinese->isHidden()) {
        setWidgetVisible(1);
        updateMoreIcon();
    }
}

void frmInput2019::clearScroll()
{
    ui->scrollAreaCn->horizontalScrollBar()->setValue(0);
    ui->scrollAreaMore->verticalScrollBar()->setValue(0);
}

// Builds a name such as ":/image/btn_up_white.png". isVisibleTo gives the right direction even
// while the panel is hidden.
void frmInput2019::updateMoreIcon()
{
    const QString direction = ui->widgetMore->isVisibleTo(this) ? QStringLiteral("up") : QStringLiteral("down");
    ui->labMore->setPixmap(QPixmap(QStringLiteral(":/image/btn_%1_%2.png").arg(direction, iconColor)));
}

// Handles all connected keys, told apart by object name. Prefix tests let pairs such as btnDelete
// and btnDelete2 share a branch, while btnChar and btnChar2 need exact tests because they act
// differently.
void frmInput2019::btnClicked()
{
    clearScroll();
    auto *btn = qobject_cast<QPushButton *>(sender());
    if (!btn)
        return;
    const QString objectName = btn->objectName();
    QString caption = btn->text();
    const QString pinyin = ui->labPinYin->text();
    const bool isChinese = inputType == QLatin1String("chinese");

    if (objectName == QLatin1String("btnUpper")) {
        isUpper = !isUpper;
        setUpper(isUpper);
        pinYinHelper_.clearChinese();
        ui->labPinYin->clear();
    } else if (objectName == QLatin1String("btnChar")) {
        setInputType(QStringLiteral("char"));
        pinYinChar.setCharType(0, ui->btnChar2);
    } else if (objectName == QLatin1String("btnChar2")) {
        // Steps through the symbol sets 0, 1, 2 and back to 0.
        const quint8 next = charType >= 2 ? 0 : quint8(charType + 1);
        pinYinChar.setCharType(next, ui->btnChar2);
    } else if (objectName == QLatin1String("btnType")) {
        // Selecting the current type again clears the pinyin and its candidates before the script
        // changes.
        setInputType(inputType);
        isTraditional = !isTraditional;
        ui->btnType->setText(isTraditional ? QStringLiteral("繁") : QStringLiteral("简"));
    } else if (objectName.startsWith(QLatin1String("btnDelete"))) {
        // Backspace shortens the pinyin first, so "nih" becomes "ni" and is looked up again; only
        // with no pinyin left does it delete in the field.
        if (isChinese && !pinyin.isEmpty()) {
            ui->labPinYin->setText(pinyin.left(pinyin.size() - 1));
            pinYinHelper_.selectChinese(ui->labPinYin->text());
        } else {
            deleteValue();
        }
    } else if (objectName.startsWith(QLatin1String("btnSpace"))) {
        if (isChinese && !pinyin.isEmpty()) {
            // Space takes the first candidate of the strip in use, or the bare pinyin when there
            // is none.
            const QList<QLabel *> &strip = useHardKeyBoard ? labCh : labCn;
            const QString first = strip.isEmpty() ? QString() : strip.first()->text();
            insertValue(first.isEmpty() ? pinyin : first);
            pinYinHelper_.clearChinese();
        } else {
            insertValue(QStringLiteral(" "));
        }
    } else if (objectName.startsWith(QLatin1String("btnEnter"))) {
        // Enter commits the pinyin as plain letters and then goes on, so the field receives the
        // Enter as well.
        if (isChinese && !pinyin.isEmpty()) {
            insertValue(pinyin);
            pinYinHelper_.clearChinese();
        }
        if (!targetWidget || onlyControl) {
            insertValue(QStringLiteral("\n"));
        } else {
            sendEvent(3, QString());
            // The target is tested again because handling Enter may have moved the focus. An
            // "enterhide" property decides if present; otherwise the panel closes for single-line
            // fields and stays open for the multi-line editors.
            const QVariant enterHide = targetWidget ? targetWidget->property("enterhide") : QVariant();
            bool hideNow = false;
            if (enterHide.isValid()) {
                hideNow = enterHide.toBool();
            } else if (targetWidget) {
                hideNow = !targetWidget->inherits("QTextEdit") && !targetWidget->inherits("QPlainTextEdit")
                          && !targetWidget->inherits("QTextBrowser");
            }
            if (hideNow)
                hidePanel(false);
        }
    } else if (objectName.startsWith(QLatin1String("btnClose"))) {
        hidePanel(false);
    } else {
        // A button caption needs "&&" to show one ampersand, so it is turned back before it is
        // typed.
        if (caption == QLatin1String("&&"))
            caption = QStringLiteral("&");
        // Capitals are typed directly even in Chinese mode, unless the physical keyboard is in
        // use. The remaining letter keys extend the pinyin and start a new search.
        if (!isChinese || (isUpper && !useHardKeyBoard)) {
            insertValue(caption);
        } else if (btn->property("btnLetter").toBool()) {
            ui->labPinYin->setText(pinyin + caption);
            pinYinHelper_.selectChinese(ui->labPinYin->text());
        }
    }
}

// The order of the tests decides who gets an event: the panel itself, the special labels, the two
// scrolling widgets, then every other QLabel, and only then filterOther. Labels therefore never
// reach filterOther. Returning true stops the event; false lets it go on to its receiver.
bool frmInput2019::eventFilter(QObject *obj, QEvent *event)
{
    if (obj == this)
        return filterPanel(event) || QWidget::eventFilter(obj, event);

    const QEvent::Type type = event->type();
    if (obj == ui->labMore && type == QEvent::MouseButtonPress && inputType == QLatin1String("chinese") && !isUpper
        && pinYinHelper_.getCount() > 0) {
        // The arrow toggles between the candidate page (3) and the letters (1).
        setWidgetVisible(ui->widgetChinese->isHidden() ? 3 : 1);
        updateMoreIcon();
        return true;
    }
    if (obj == ui->labType) {
        // From any type other than English, a tap leads to English.
        if (type == QEvent::MouseButtonPress)
            setInputType(inputType == QLatin1String("english") ? QStringLiteral("chinese") : QStringLiteral("english"));
        return QWidget::eventFilter(obj, event);
    }
    if (obj == ui->labType2) {
        if (type == QEvent::MouseButtonPress)
            setInputType(QStringLiteral("english"));
        return QWidget::eventFilter(obj, event);
    }
    if (obj == ui->widgetCn)
        return filterScrollArea(event, gestureCn, false) || QWidget::eventFilter(obj, event);
    if (obj == ui->widgetMore)
        return filterScrollArea(event, gestureMore, true) || QWidget::eventFilter(obj, event);
    if (auto *label = qobject_cast<QLabel *>(obj))
        return filterLabel(label, event) || QWidget::eventFilter(obj, event);
    return filterOther(obj, event) || QWidget::eventFilter(obj, event);
}

// The offset from the panel's corner to the press stays fixed while dragging: with the panel at
// (100, 200) and a press at (150, 220) it is (50, 20), so a move to (180, 250) puts the panel at
// (130, 230). A panel at "bottom" can't be dragged.
bool frmInput2019::filterPanel(QEvent *event)
{
    // Presses that no child takes drag the whole panel.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        mousePressed = true;
        dragOffset = mouse->globalPos() - pos();
        return true;
    }
    case QEvent::MouseButtonRelease:
        mousePressed = false;
        return true;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mousePressed && position != QLatin1String("bottom")) {
            move(mouse->globalPos() - dragOffset);
            update();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Turns swipes over the candidates into scrolling. A press on a candidate goes through filterLabel
// first, which sets pressedText, and then reaches the containing widget. Press and release return
// false so that they can travel on to filterPanel, which keeps mousePressed.
bool frmInput2019::filterScrollArea(QEvent *event, ScrollGesture &gesture, bool vertical)
{
    if (pinYinHelper_.getCount() == 0 || pressedText.isEmpty())
        return false;
    QScrollBar *bar = vertical ? ui->scrollAreaMore->verticalScrollBar() : ui->scrollAreaCn->horizontalScrollBar();
    QPropertyAnimation *animation = vertical ? animationMore : animationCn;
    const int flickPx = vertical ? kFlickMorePx : kFlickStripPx;
    const auto along = [vertical](const QPoint &point) { return vertical ? point.y() : point.x(); };

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        gesture.lastPos = static_cast<QMouseEvent *>(event)->pos();
        // A new touch halts a running glide, so the animation and the finger don't both move the
        // bar.
        animation->stop();
        gesture.lastTime = QDateTime::currentDateTime();
        return false;
    case QEvent::MouseButtonRelease: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        // A quick release away from the press point is a flick. Moving the finger left or up
        // raises the bar's value, moving it right or down lowers it.
        if (pos != gesture.lastPos && gesture.lastTime.isValid()
            && gesture.lastTime.msecsTo(QDateTime::currentDateTime()) <= kFlickMaxMs) {
            const int value = bar->value();
            animation->setStartValue(value);
            animation->setEndValue(along(pos) < along(gesture.lastPos) ? value + flickPx : value - flickPx);
            animation->start();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!mousePressed)
            return false;
        // Measured from the press point, since lastPos changes only on a press. Each move event
        // scrolls by one fixed step whatever the distance: -12 adds 5, 3 does nothing.
        const int delta = along(static_cast<QMouseEvent *>(event)->pos()) - along(gesture.lastPos);
        if (qAbs(delta) >= kScrollStepPx)
            bar->setValue(bar->value() + (delta < 0 ? kScrollStepPx : -kScrollStepPx));
        // Taken even when nothing scrolls, so that a swipe doesn't drag the whole panel.
        return true;
    }
    default:
        return false;
    }
}

// Handles choices of candidates. The physical-keyboard strip reacts to the press itself; the
// scrolling lists wait for the release, because the press may start a swipe.
bool frmInput2019::filterLabel(QLabel *label, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (useHardKeyBoard && type == QEvent::MouseButtonPress && label->property("labCh").toBool()) {
        const QString text = label->text();
        if (!text.isEmpty()) {
            pressedText = text;
            insertValue(text);
            pinYinHelper_.clearChinese();
            ui->labPinYin->clear();
        }
        return true;
    }
    if (isUpper || inputType != QLatin1String("chinese"))
        return false;

    const bool isStrip = label->property("labCn").toBool();
    const bool isMore = label->property("labMore").toBool();
    if (!isStrip && !isMore)
        return false;
    ScrollGesture &gesture = isStrip ? gestureCn : gestureMore;
    QScrollBar *bar = isStrip ? ui->scrollAreaCn->horizontalScrollBar() : ui->scrollAreaMore->verticalScrollBar();
    if (type == QEvent::MouseButtonPress) {
        // Remembered so that the release can tell whether the list has moved in between.
        gesture.lastPosition = bar->value();
        pressedText = label->text();
    } else if (type == QEvent::MouseButtonRelease) {
        // A release after the strip scrolled ends a swipe, not a choice.
        if (bar->value() == gesture.lastPosition && !pressedText.isEmpty()) {
            insertValue(label->text());
            pinYinHelper_.clearChinese();
        }
    }
    // The event has to go on, because filterScrollArea needs the same press and release for its
    // flick.
    return false;
}

bool frmInput2019::filterOther(QObject *obj, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A press on the field that kept the focus after the panel was closed
        // opens it again.
        if (isHidden()) {
            // With no target, the pressed widget becomes the candidate, and needInput then decides
            // whether it takes text.
            if (!targetWidget && obj->isWidgetType())
                targetWidget = static_cast<QWidget *>(obj);
            if (needInput())
                showPanel();
        }
        return false;
    case QEvent::KeyPress:
        if (useHardKeyBoard && !sendingEvent)
            return filterHardKey(static_cast<QKeyEvent *>(event));
        return false;
    case QEvent::RequestSoftwareInputPanel:
        // Only for the field being typed into, and only when it takes text.
        if (obj == targetWidget && needInput())
            showPanel();
        return false;
    case QEvent::CloseSoftwareInputPanel:
        hidePanel(true);
        return false;
    default:
        return false;
    }
}

// Returns true to swallow a physical key and false to let it reach the field. Where it can, it
// clicks the matching on-screen key, so both kinds of typing share the rules in btnClicked.
bool frmInput2019::filterHardKey(QKeyEvent *event)
{
    const QString pinyin = ui->labPinYin->text();
    const bool isChinese = inputType == QLatin1String("chinese");
    const QString text = event->text();

    switch (event->key()) {
    case Qt::Key_Space:
        ui->btnSpace->click();
        return true;
    case Qt::Key_Escape:
        ui->btnClose->click();
        return true;
    case Qt::Key_Backspace:
        if (isChinese && !pinyin.isEmpty()) {
            ui->labPinYin->setText(pinyin.left(pinyin.size() - 1));
            pinYinHelper_.selectChinese(ui->labPinYin->text());
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is passed on in both cases. With pinyin pending the letters are inserted first;
        // without it the panel closes and forgets its target.
        if (!pinyin.isEmpty()) {
            insertValue(pinyin);
            pinYinHelper_.clearChinese();
            ui->labPinYin->clear();
        } else {
            hidePanel(true);
        }
        return false;
    case Qt::Key_Shift:
        // Shift switches the language by tapping the type label.
        sendEvent(0, QString());
        return true;
    case Qt::Key_Alt:
        // The first Alt opens the symbol page; once btnChar is no longer visible, further presses
        // step through the symbol sets.
        if (ui->btnChar->isVisible())
            ui->btnChar->click();
        else
            ui->btnChar2->click();
        return true;
    case Qt::Key_CapsLock:
        ui->btnUpper->click();
        return true;
    default:
        break;
    }

    // These keys page through the candidates only while pinyin is pending; otherwise they are
    // typed as usual.
    if (text == QLatin1String("+") || text == QLatin1String("=")) {
        if (pinyin.isEmpty())
            return false;
        pinYinHelper_.showNext();
        return true;
    }
    if (text == QLatin1String("-") || text == QLatin1String("_")) {
        if (pinyin.isEmpty())
            return false;
        pinYinHelper_.showPrevious();
        return true;
    }
    if (isHidden() || !isChinese || text.size() != 1)
        return false;

    bool taken = false;
    const QList<QPushButton *> letterKeys = ui->widgetLetter->findChildren<QPushButton *>();
    for (QPushButton *key : letterKeys) {
        // The captions carry the current case, so the typed character must match it exactly.
        if (!key->text().isEmpty() && key->text() == text) {
            key->click();
            taken = true;
            break;
        }
    }
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    // Digits 1 to 5 choose a candidate, with 3 taking the label at index 2. The upper limit keeps
    // at() inside the list, and an empty label leaves the digit to the field.
    if (isNumber && number >= 1 && number <= labChCount && !labCh.at(number - 1)->text().isEmpty()) {
        pressedText = labCh.at(number - 1)->text();
        insertValue(pressedText);
        pinYinHelper_.clearChinese();
        ui->labPinYin->clear();
        taken = true;
    }
    return taken;
}

void frmInput2019::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    update();
    if (!iconSizeDone) {
        iconSizeDone = true;
        initIconSize();
    }
}

void frmInput2019::setFontInfo(const QString &fontName, int btnFontSize, int labFontSize)
{
    QFont btnFont(fontName);
    btnFont.setPixelSize(btnFontSize);
    QFont labFont(fontName);
    labFont.setPixelSize(labFontSize);

    const QList<QPushButton *> keys = findChildren<QPushButton *>();
    for (QPushButton *key : keys)
        key->setFont(btnFont);
    ui->labType->setFont(btnFont);
    ui->labType2->setFont(btnFont);

    ui->labPinYin->setFont(labFont);
    for (QLabel *lab : qAsConst(labCh))
        lab->setFont(labFont);
    for (QLabel *lab : qAsConst(labCn))
        lab->setFont(labFont);
    for (QLabel *lab : qAsConst(labMore))
        lab->setFont(labFont);
}

// The size is also stored, because setWidgetVisible derives the number pad's size from it and
// restores it for the other pages.
void frmInput2019::setFixedSize2(int fixedWidth, int fixedHeight)
{
    this->fixedWidth = fixedWidth;
    this->fixedHeight = fixedHeight;
    setFixedSize(fixedWidth, fixedHeight);
}

void frmInput2019::setIconSize(int iconWidth, int iconHeight)
{
    this->iconWidth = iconWidth;
    this->iconHeight = iconHeight;
}

// Every row listed here must have a layout, since layout() is used without a test.
void frmInput2019::setSpacing(int spacing)
{
    const QList<QWidget *> rows{ui->widgetLetter1, ui->widgetLetter2, ui->widgetLetter3,
                                ui->widgetChar1, ui->widgetChar2, ui->widgetChar3};
    for (QWidget *row : rows)
        row->layout()->setSpacing(spacing);
    frmNumber->setSpacing(spacing);
}

void frmInput2019::setTopHeight(int topHeight)
{
    ui->widgetTop->setFixedHeight(topHeight);
}

void frmInput2019::setAutoRepeat(bool autoRepeat)
{
    if (this->autoRepeat == autoRepeat)
        return;
    this->autoRepeat = autoRepeat;
    frmNumber->setAutoRepeat(autoRepeat);
    for (QPushButton *btn : qAsConst(btns))
        btn->setAutoRepeat(autoRepeat);
}

void frmInput2019::setOnlyControl(bool onlyControl)
{
    this->onlyControl = onlyControl;
}

// Applies the style again because setColor leaves out the hover rules in touch mode.
void frmInput2019::setOnlyTouch(bool onlyTouch)
{
    this->onlyTouch = onlyTouch;
    setStyleName(styleName);
}

void frmInput2019::setHideLabelNoText(bool hideLabelNoText)
{
    if (this->hideLabelNoText == hideLabelNoText)
        return;
    this->hideLabelNoText = hideLabelNoText;
    if (useHardKeyBoard)
        return;
    for (int i = 0; i < maxCountCn && i < labCn.size() && i < labMore.size(); ++i) {
        labCn.at(i)->setVisible(!hideLabelNoText);
        labMore.at(i)->setVisible(!hideLabelNoText);
    }
}

// Swaps the scrolling strip and its arrow for the short numbered strip, and drops the current
// candidates, which were laid out for the other mode.
void frmInput2019::setUseHardKeyBoard(bool useHardKeyBoard)
{
    this->useHardKeyBoard = useHardKeyBoard;
    ui->widgetCh->setVisible(useHardKeyBoard);
    ui->scrollAreaCn->setVisible(!useHardKeyBoard);
    ui->labMore->setVisible(!useHardKeyBoard);
    pinYinHelper_.clearChinese();
}

void frmInput2019::setColumnCount(int columnCount)
{
    this->columnCount = columnCount;
}

// A request for 300 is held at 256, and -5 becomes 0.
void frmInput2019::setMaxCount(int maxCountCn)
{
    // There are only as many candidate labels as were built.
    this->maxCountCn = qBound(0, maxCountCn, int(labCn.size()));
}

// showPanel hands this name to setInputType for number fields, so "char" would open the symbol
// page instead of the pad.
void frmInput2019::setNumberType(const QString &numberType)
{
    this->numberType = numberType;
}

void frmInput2019::setDbPath(const QString &dbPath)
{
    this->dbPath = dbPath;
}

// "bottom" has two effects here: the panel can't be dragged, and setWidgetVisible no longer
// changes its size.
void frmInput2019::setPosition(const QString &position)
{
    this->position = position;
}

// Shows the active language larger and in the hover colour. The numbered markers, not their order
// in the text, decide which colour goes where.
QString frmInput2019::typeLabelText(bool chinese) const
{
    if (chinese) {
        return QStringLiteral("<font color='%2' size='4'>中</font><font color='%1'>/英</font>")
            .arg(mainTextColor, btnHoveColor);
    }
    return QStringLiteral("<font color='%1'>中/</font><font color='%2' size='4'>英</font>")
        .arg(mainTextColor, btnHoveColor);
}

// Resets scrolling, candidates, pinyin and the press state before switching, so nothing half-typed
// carries over to the new type. An unknown name is stored but leaves the visible page as it is.
void frmInput2019::setInputType(const QString &inputType)
{
    clearScroll();
    pinYinHelper_.clearChinese();
    ui->labPinYin->clear();
    mousePressed = false;
    this->inputType = inputType;

    if (inputType == QLatin1String("number")) {
        setWidgetVisible(4);
    } else if (inputType == QLatin1String("char")) {
        setWidgetVisible(2);
    } else if (inputType == QLatin1String("english")) {
        setWidgetVisible(1);
        ui->labType->setText(typeLabelText(false));
    } else if (inputType == QLatin1String("chinese")) {
        setWidgetVisible(1);
        ui->labType->setText(typeLabelText(true));
    }
    updateMoreIcon();
}

// Changes the captions themselves, which are also what btnClicked types and what filterHardKey
// compares with.
void frmInput2019::setUpper(bool isUpper)
{
    const QList<QPushButton *> keys = ui->widgetLetter->findChildren<QPushButton *>();
    for (QPushButton *key : keys)
        key->setText(isUpper ? key->text().toUpper() : key->text().toLower());
}

// An unknown name keeps the previous colours but still sets the icon colour to white. The arrow
// picks up a new icon colour at the next updateMoreIcon.
void frmInput2019::setStyleName(const QString &styleName)
{
    this->styleName = styleName;
    iconColor = QStringLiteral("white");
    if (styleName == QLatin1String("black")) {
        setColor("#191919", "#F3F3F3", "#313131", "#24B1DF", "#F3F3F3", "#F95717", "#F3F3F3");
    } else if (styleName == QLatin1String("blue")) {
        setColor("#377FC9", "#F3F3F3", "#4189D3", "#386487", "#F3F3F3", "#386487", "#F3F3F3");
    } else if (styleName == QLatin1String("gray")) {
        setColor("#989898", "#FFFFFF", "#A2A2A2", "#333333", "#F3F3F3", "#2E2E2E", "#F3F3F3");
    } else if (styleName == QLatin1String("brown")) {
        setColor("#667481", "#F3F3F3", "#566373", "#4189D3", "#F3F3F3", "#4189D3", "#F3F3F3");
    } else if (styleName == QLatin1String("silvery")) {
        setColor("#868690", "#000002", "#C3C2C7", "#F0F0F0", "#000002", "#F0F0F0", "#000002");
        iconColor = QStringLiteral("black");
    }
}

void frmInput2019::setColor(const QString &mainBackgroundColor, const QString &mainTextColor,
                            const QString &btnBackgroundColor, const QString &btnHoveColor,
                            const QString &btnHoveTextColor, const QString &labHoveColor,
                            const QString &labHoveTextColor)
{
    // Kept for typeLabelText, which writes these two colours into the rich text of the language
    // labels.
    this->mainTextColor = mainTextColor;
    this->btnHoveColor = btnHoveColor;

    QStringList qss;
    qss << QStringLiteral("QScrollArea{border:none;background:rgba(255,255,255,0);}"
                          "QWidget#widgetCn,QWidget#widgetMore{background:rgba(0,0,0,0);}");
    qss << QStringLiteral("QWidget#widgetTop,QWidget#widgetLetter,QWidget#widgetChar{background-color:%1;}")
               .arg(mainBackgroundColor);
    qss << QStringLiteral("QWidget#widgetChinese,QWidget#widgetNumber{background-color:%1;}").arg(mainBackgroundColor);
    qss << QStringLiteral("#labType,#labType2,QPushButton{border-width:0px;border-radius:3px;color:%1;}")
               .arg(mainTextColor);
    qss << QStringLiteral("#labType,#labType2,QPushButton{padding:0px;background-color:%1;}").arg(btnBackgroundColor);
    if (onlyTouch) {
        qss << QStringLiteral("QPushButton:pressed{background-color:%1;color:%2;}").arg(btnHoveColor, btnHoveTextColor);
        qss << QStringLiteral("QLabel:pressed{background-color:%1;color:%2;}").arg(labHoveColor, labHoveTextColor);
    } else {
        qss << QStringLiteral("QPushButton:pressed,QPushButton:hover{background-color:%1;color:%2;}")
                   .arg(btnHoveColor, btnHoveTextColor);
        qss << QStringLiteral("QLabel:pressed,QLabel:hover{background-color:%1;color:%2;}")
                   .arg(labHoveColor, labHoveTextColor);
    }
    qss << QStringLiteral("QLabel{padding:0px 5px 0px 5px;border-width:0px;border-radius:3px;color:%1;background:none;}")
               .arg(mainTextColor);
    // Placed after the hover rule, which is equally specific, so the later one wins and disabled
    // labels show no highlight.
    qss << QStringLiteral("QLabel:disabled{background:none;}");
    setStyleSheet(qss.join(QString()));

    ui->labType->setText(typeLabelText(false));
    ui->labType2->setText(typeLabelText(true));
    // Handles pending events before returning, so other slots and filters can run inside this
    // call.
    QCoreApplication::processEvents();
}

// Shows exactly one page: 1 letters, 2 symbols, 3 candidates, 4 numbers. The top bar stays for all
// but the number pad.
void frmInput2019::setWidgetVisible(int indexVisible)
{
    if (indexVisible == 3 && ui->widgetChinese->isHidden()) {
        // Polishes the more page's labels once before they are given a height.
        ui->widgetChinese->show();
        ui->widgetChinese->hide();
        for (QLabel *lab : qAsConst(labMore))
            lab->setFixedHeight(kMoreLabelHeightPx);
        ui->layoutMore->invalidate();
    }

    ui->widgetLetter->setVisible(indexVisible == 1);
    ui->widgetChar->setVisible(indexVisible == 2);
    ui->widgetChinese->setVisible(indexVisible == 3);
    frmNumber->setVisible(indexVisible == 4);
    ui->widgetTop->setVisible(indexVisible != 4);

    if (position == QLatin1String("bottom"))
        return;
    // The number pad gets a smaller window: 650 by 280 becomes 295 by 233, with the fractions cut
    // off.
    if (indexVisible == 4)
        setFixedSize(int(fixedWidth / 2.2), int(fixedHeight / 1.2));
    else
        setFixedSize(fixedWidth, fixedHeight);
}
