#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class frmInput2019;
class PinYinEngine;

// Builds the Chinese candidates of a pinyin (the user's phrases, then the
// learnt phrases, then the engine's), shows them in the panel's labels, pages
// them in physical-keyboard mode and places the panel on the screen.
// GUI thread only.
class PinYinHelper : public QObject
{
    Q_OBJECT

public:
    explicit PinYinHelper(QObject *parent = nullptr);

    // The engine asked after the phrase lists; the panel's own by default.
    void setEngine(PinYinEngine *engine);
    const QStringList &candidates() const { return chineseList; }

    static int getScreenIndex();
    static QRect getScreenRect(bool available);

public slots:
    void setInput(frmInput2019 *input);
    void setLabs(const QList<QLabel *> &labCh, const QList<QLabel *> &labCn, const QList<QLabel *> &labMore);
    int getCount() const;
    void movePosition();
    bool appendChinese(const QString &text, bool insert);
    void selectChinese(const QString &pinyin);
    void showChinese();
    QString getText(const QString &text) const;
    void hideChinese();
    void clearChinese();
    void showPrevious();
    void showNext();
    void checkChinese(const QString &pinyin);
    void setChVisible(int index);

private:
    PinYinEngine *currentEngine() const;

    frmInput2019 *input = nullptr;
    PinYinEngine *engine = nullptr;
    int showIndex = 0;
    int chVisibleCount = 0;
    QStringList chineseList;
    QString currentPinyin;
    QList<QLabel *> labCh;
    QList<QLabel *> labCn;
    QList<QLabel *> labMore;
};
