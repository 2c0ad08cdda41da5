#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class aboutDialog;
}

// The about box: product title and the maker's lines.
class aboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit aboutDialog(QWidget *parent = nullptr);
    ~aboutDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::aboutDialog> ui;
};
