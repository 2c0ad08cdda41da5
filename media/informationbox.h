#pragma once

#include <QString>

class QWidget;

// The media dialogs' information box: titled "提示", one OK button, shown
// without running modally (the GUI thread never waits on it) and deleted
// when it closes.
void showInformationBox(QWidget *parent, const QString &text);
