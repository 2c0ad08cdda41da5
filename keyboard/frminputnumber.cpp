#include "frminputnumber.h"

#include "frminput2019.h"
#include "ui_frminputnumber.h"

#include <QGridLayout>
#include <QPushButton>

frmInputNumber::frmInputNumber(QWidget *parent) : QWidget(parent), ui(new Ui::frmInputNumber)
{
    ui->setupUi(this);
}

frmInputNumber::~frmInputNumber()
{
    delete ui;
}

void frmInputNumber::setInput(frmInput2019 *input)
{
    this->input = input;
}

void frmInputNumber::setBtns(const QList<QPushButton *> &btns)
{
    this->btns = btns;
}

void frmInputNumber::setSpacing(int spacing)
{
    ui->gridLayout->setSpacing(spacing);
    ui->verticalLayout_2->setSpacing(spacing);
}

void frmInputNumber::setAutoRepeat(bool autoRepeat)
{
    const QList<QPushButton *> keys = ui->widgetNumber->findChildren<QPushButton *>();
    for (QPushButton *key : keys)
        key->setAutoRepeat(autoRepeat);
}

void frmInputNumber::initClicked()
{
    // The right column presses the panel's own keys, so that delete, space,
    // enter and close behave exactly as on the panel.
    if (btns.size() > 3) {
        connect(ui->btnDelete, &QPushButton::clicked, btns.at(0), &QPushButton::click);
        connect(ui->btnSpace, &QPushButton::clicked, btns.at(1), &QPushButton::click);
        connect(ui->btnEnter, &QPushButton::clicked, btns.at(2), &QPushButton::click);
        connect(ui->btnClose, &QPushButton::clicked, btns.at(3), &QPushButton::click);
    }
    if (input)
        input->initBtn(ui->widgetNumber->findChildren<QPushButton *>());
    const QList<QPushButton *> digits = ui->widgetNumberLeft->findChildren<QPushButton *>();
    for (QPushButton *key : digits)
        connect(key, &QPushButton::clicked, this, &frmInputNumber::btnClicked);
}

void frmInputNumber::btnClicked()
{
    auto *key = qobject_cast<QPushButton *>(sender());
    if (key && input)
        input->sendEvent(4, key->text());
}
