/*
 * Looks through the application's top-level windows every 10 ms, notes the texts of each visible
 * message box and closes it. This works while a box blocks the test in exec(), because the box's
 * own event loop keeps the timer firing.
 */
#include "modalwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

ModalWatcher::ModalWatcher(QString buttonText, QObject *parent)
    : QObject(parent), buttonText_(std::move(buttonText))
{
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
    timer_.start(10);
}

void ModalWatcher::poll()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        texts_ << box->text();
        titles_ << box->windowTitle();
        details_ << box->informativeText();
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // The whole text has to match, including any & that marks a shortcut. Without a match
            // the box is rejected.
            if (buttonText_.isEmpty() || button->text() == buttonText_) {
                chosen = button;
                break;
            }
        }
        if (chosen)
            chosen->click();
        else
            box->reject();
    }
}
