#pragma once

#include <QList>
#include <QWidget>

class QPushButton;
class frmInput2019;

namespace Ui {
class frmInputNumber;
}

// The digit keypad shown in the panel for number fields. Its grid keys type
// their caption into the focused field through the panel; its right column
// clicks the panel's own delete, space, enter and close keys.
// GUI thread only.
class frmInputNumber : public QWidget
{
    Q_OBJECT

public:
    explicit frmInputNumber(QWidget *parent = nullptr);
    ~frmInputNumber() override;

public slots:
    void setInput(frmInput2019 *input);
    void setBtns(const QList<QPushButton *> &btns);
    void setSpacing(int spacing);
    void setAutoRepeat(bool autoRepeat);
    void initClicked();
    void btnClicked();

private:
    Ui::frmInputNumber *ui;
    frmInput2019 *input = nullptr;
    QList<QPushButton *> btns;
};
