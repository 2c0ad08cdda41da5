/*
 * Asks a question with two buttons and waits for the answer.
 */
#include "yesnobox.h"

#include <QMessageBox>
#include <QPushButton>

bool YesNoBox::ask(const QString &text, const QString &yesText, const QString &noText, const QString &title,
                   QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(yesText, QMessageBox::YesRole);
    box.addButton(noText, QMessageBox::NoRole);
    box.exec();
    // Ending the box in another way than by the yes button gives false.
    return box.clickedButton() == yes;
}
