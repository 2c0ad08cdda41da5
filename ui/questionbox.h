#pragma once

#include <QString>

class QWidget;

// Asks a question in a box of its own (plain text, the two buttons named)
// and waits for the answer: true when the first button was pressed.
bool askQuestion(QWidget *parent, const QString &title, const QString &text, const QString &yesText,
                 const QString &noText);
