/*
 * Builds three tab pages inside the meeting window's document page and puts an office window into
 * a page when it is first asked for. The three Open methods share one template, in which a single
 * index ties together window, page, layout and tab.
 */
#include "wpscontrol.h"

#include "etmainwindow.h"
#include "wpsmainwindow.h"
#include "wppmainwindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

WPSControl::WPSControl(const DocumentPage &page, QWidget *parent) : QWidget(parent), page_(page)
{
    page_.shareLabel->hide();
    tabWidget_ = new QTabWidget(this);
    tabWidget_->setTabPosition(QTabWidget::South);
    const char *captions[] = {"Word", "PPT", "Excel"};
    for (int i = 0; i < 3; ++i) {
        pages_[i] = new QWidget;
        tabWidget_->addTab(pages_[i], QString::fromLatin1(captions[i]));
    }
    page_.pageGrid->addWidget(tabWidget_);
    for (int i = 0; i < 3; ++i) {
        pageLayouts_[i] = new QVBoxLayout;
        pageLayouts_[i]->setContentsMargins(0, 0, 0, 0);
        pageLayouts_[i]->setSpacing(0);
        pages_[i]->setLayout(pageLayouts_[i]);
    }
}

// The QPointer turns null if the page has already destroyed the tab widget, and deleting null does
// nothing.
WPSControl::~WPSControl() { delete tabWidget_.data(); }

void WPSControl::SetVisable()
{
    page_.shareLabel->hide();
    tabWidget_->show();
}

template <typename Window>
void WPSControl::open(Window *&window, int index)
{
    SetVisable();
    if (window) {
        // A second request restarts the program in the same window: it is closed here, before
        // initApp below starts it again.
        window->closeApp();
        pageLayouts_[index]->addWidget(window);
    } else {
        window = new Window(this);
        pageLayouts_[index]->addWidget(window);
    }
    window->initApp();
    page_.centralTabs->setCurrentIndex(2);
    tabWidget_->setCurrentIndex(index);
    // The page's layout gives the window the page's size, beside the tab
    // bar, at every change of the page; the program's window follows the
    // container in it (OfficeContainer).
}

void WPSControl::OpenWord() { open(wps_, 0); }
void WPSControl::OpenPPT() { open(wpp_, 1); }
void WPSControl::OpenExcel() { open(et_, 2); }
