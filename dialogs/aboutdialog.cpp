/*
 * Shows a fixed-size box that either of its buttons closes.
 */
#include "aboutdialog.h"

#include "ui_aboutdialog.h"

aboutDialog::aboutDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::aboutDialog>())
{
    ui->setupUi(this);
    setFixedSize(491, 234);
}

// Defined here because unique_ptr needs the complete Ui::aboutDialog.
aboutDialog::~aboutDialog() = default;

void aboutDialog::on_pushButton_clicked()
{
    close();
}

void aboutDialog::on_pushButton_2_clicked()
{
    close();
}
