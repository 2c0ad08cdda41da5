/*
 * Shows a modal question box and compares the clicked button with the first one, so dismissing the
 * box with Escape also counts as no.
 */
#include "questionbox.h"

#include <QMessageBox>
#include <QPushButton>

bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &yesText,
                 const QString &noText)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(yesText, QMessageBox::YesRole);
    box.addButton(noText, QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}
