/*
 * Builds the box on the heap, because it must outlive the call showing it.
 */
#include "informationbox.h"

#include <QMessageBox>

void showInformationBox(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
