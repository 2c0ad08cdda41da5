// The document page's office programs: the tool bar's three open commands
// make the one office document panel of the window on first use and open
// their program in it; SetWPSVisable lets the panel and the document-share
// label take turns.
#include "mainwindow.h"

#include "wpscontrol.h"

#include <QGridLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>

WPSControl *MainWindow::documentPanel() const { return wpsControl.data(); }

void MainWindow::addOfficeButtons(const QFont &font)
{
    const struct {
        const char *text;
        void (MainWindow::*open)();
    } buttons[] = {
        {"打开Word", &MainWindow::OpenWordFile},
        {"打开PPT", &MainWindow::OpenPPTFile},
        {"打开Excel", &MainWindow::OpenExcelFile},
    };
    for (const auto &entry : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(entry.text), documentToolBar_);
        button->setFont(font);
        connect(button, &QPushButton::clicked, this, entry.open);
        documentToolBar_->addWidget(button);
    }
}

WPSControl *MainWindow::makeDocumentPanel()
{
    if (!wpsControl)
        wpsControl = new WPSControl({documentShareLabel(), documentGrid_, tabWidget_});
    return wpsControl.data();
}

void MainWindow::OpenWordFile() { makeDocumentPanel()->OpenWord(); }
void MainWindow::OpenPPTFile() { makeDocumentPanel()->OpenPPT(); }
void MainWindow::OpenExcelFile() { makeDocumentPanel()->OpenExcel(); }

void MainWindow::showDocumentPanel(bool visible)
{
    if (wpsControl)
        wpsControl->tabWidget()->setVisible(visible);
}
