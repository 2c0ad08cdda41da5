#pragma once

#include "pinyinchar.h"
#include "pinyincustom.h"
#include "pinyingoogle.h"
#include "pinyinhelper.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class frmInputNumber;

namespace Ui {
class frmInput2019;
}

// The touch keyboard: one frameless panel per process that follows the
// focused text field of the whole application, shows itself next to it and
// types into it by sending key events. It never takes the focus itself.
// GUI thread only; created by the first Instance() call. Deleting it closes
// its engine, and the next Instance() call creates a new panel.
class frmInput2019 : public QWidget
{
    Q_OBJECT

public:
    static frmInput2019 *Instance();
    ~frmInput2019() override;

    // Folder for what the keyboard learns (the engine's user dictionary and the
    // learnt phrases); the user's application data folder by default. Read
    // once by initData, like dbPath.
    void setUserPath(const QString &userPath);
    QString getUserPath() const { return userPath; }
    QString getDbPath() const { return dbPath; }
    QString getInputType() const { return inputType; }
    QString getStyleName() const { return styleName; }
    QWidget *getTargetWidget() const { return targetWidget; }
    bool getTraditional() const { return isTraditional; }

    // Candidates come from this engine after the phrase lists; null puts the
    // panel's own pinyin engine back.
    void setEngine(PinYinEngine *engine);
    PinYinHelper *pinYinHelper() { return &pinYinHelper_; }

signals:
    void receiveValue(const QString &value);

public slots:
    void initForm();
    bool needInput();
    void initServer();
    void initBtn();
    void initBtn(const QList<QPushButton *> &btns);
    void initLab();
    void initAnimation();
    void initInputNumber();
    void initClass();
    void initData();
    void initIconSize();
    void btnClicked();
    void focusChanged(QWidget *oldWidget, QWidget *nowWidget);
    void insertValue(const QString &value);
    void clearValue();
    void deleteValue();
    void clearScroll();
    void showPanel();
    void hidePanel(bool clear = true);
    void setWidgetVisible(int indexVisible);
    void sendEvent(quint8 type, const QString &text);

    void setFontInfo(const QString &fontName, int btnFontSize, int labFontSize);
    void setFixedSize2(int fixedWidth, int fixedHeight);
    void setIconSize(int iconWidth, int iconHeight);
    void setSpacing(int spacing);
    void setTopHeight(int topHeight);
    void setAutoRepeat(bool autoRepeat);
    void setOnlyControl(bool onlyControl);
    void setOnlyTouch(bool onlyTouch);
    void setHideLabelNoText(bool hideLabelNoText);
    void setUseHardKeyBoard(bool useHardKeyBoard);
    void setColumnCount(int columnCount);
    void setMaxCount(int maxCountCn);
    void setNumberType(const QString &numberType);
    void setDbPath(const QString &dbPath);
    void setPosition(const QString &position);
    void setInputType(const QString &inputType);
    void setUpper(bool isUpper);
    void setStyleName(const QString &styleName);
    void setColor(const QString &mainBackgroundColor, const QString &mainTextColor,
                  const QString &btnBackgroundColor, const QString &btnHoveColor,
                  const QString &btnHoveTextColor, const QString &labHoveColor,
                  const QString &labHoveTextColor);

protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class PinYinHelper;
    friend class PinYinCustom;
    friend class PinYinChar;

    explicit frmInput2019(QWidget *parent = nullptr);

    // Per-strip state of the flick gesture, one for the touch strip and one
    // for the more page.
    struct ScrollGesture {
        QPoint lastPos;
        QDateTime lastTime;
        int lastPosition = 0;
    };

    bool filterPanel(QEvent *event);
    bool filterScrollArea(QEvent *event, ScrollGesture &gesture, bool vertical);
    bool filterLabel(QLabel *label, QEvent *event);
    bool filterOther(QObject *obj, QEvent *event);
    bool filterHardKey(QKeyEvent *event);
    void updateMoreIcon();
    QString typeLabelText(bool chinese) const;
    bool isTargetSecret() const;

    static frmInput2019 *self;

    Ui::frmInput2019 *ui;

    // Run-time state.
    QPointer<QWidget> targetWidget;
    bool mousePressed = false;
    QPoint dragOffset;
    bool isUpper = false;
    bool isTraditional = false;
    quint8 charType = 0;
    QString pressedText;
    int labChCount = 5;
    QList<QLabel *> labCh;
    QList<QLabel *> labCn;
    QList<QLabel *> labMore;
    QList<QPushButton *> btns;
    QStringList selectKeys, selectValues;
    QStringList userKeys, userValues;
    QStringList fantiKeys, fantiValues;
    QStringList classNames;
    QPropertyAnimation *animationCn = nullptr;
    QPropertyAnimation *animationMore = nullptr;
    ScrollGesture gestureCn;
    ScrollGesture gestureMore;
    bool dataLoaded = false;
    bool iconSizeDone = false;
    bool sendingEvent = false;

    // Settings.
    int fixedWidth = 650;
    int fixedHeight = 280;
    int iconWidth = 20;
    int iconHeight = 20;
    bool autoRepeat = true;
    bool onlyControl = false;
    bool onlyTouch = false;
    bool hideLabelNoText = true;
    bool useHardKeyBoard = false;
    int columnCount = 8;
    int maxCountCn = 256;
    QString numberType = QStringLiteral("number");
    QString dbPath;
    QString userPath;
    QString position = QStringLiteral("control");
    QString inputType = QStringLiteral("english");
    QString styleName = QStringLiteral("black");
    QString iconColor = QStringLiteral("white");
    QString mainTextColor;
    QString btnHoveColor;

    frmInputNumber *frmNumber = nullptr;
    PinYinGoogle pinYinGoogle;
    PinYinCustom pinYinCustom;
    PinYinChar pinYinChar;
    PinYinHelper pinYinHelper_;
};
