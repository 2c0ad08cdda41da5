#pragma once

#include <QList>
#include <QObject>

class QPushButton;
class frmInput2019;

// Captions of the symbol page's three pages.
// GUI thread only.
class PinYinChar : public QObject
{
    Q_OBJECT

public:
    explicit PinYinChar(QObject *parent = nullptr);

public slots:
    void setInput(frmInput2019 *input);
    void setBtns(const QList<QPushButton *> &btns);
    void setCharType(quint8 charType, QPushButton *btnChar);

private:
    frmInput2019 *input = nullptr;
    QList<QPushButton *> btns;
};
