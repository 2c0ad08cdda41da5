#pragma once

// The embedded presentation program: WPPWindow holds the program's window,
// WPPMainWindow the program and its commands. It reports its create, open,
// save, print and picture results as debug lines.

#include "officewindow.h"

class WPPWindow : public OfficeContainer
{
    Q_OBJECT

public:
    explicit WPPWindow(QWidget *parent);
    IKRpcClient *initWppApplication() { return initApplication(); }
    void destroyWppApplication() { destroyApplication(); }
};

class WPPMainWindow : public OfficeDocumentWindow
{
    Q_OBJECT

public:
    explicit WPPMainWindow(QWidget *parent = nullptr);

    void forceBackUpEnabled();
    // Registers the print callback on the extended application.
    void regiestPrintAfterEvent();

    void newDoc();
    void openDoc();
    void saveAs();
    void printOut();
    void insertPicture();
    void insertSlide();
    void startPlay();
    void newSection();
    void hyperlink();
    void addAudio();
    void slideSize();
    void insertTextbox();
    void addTable();

    WPPWindow *wppWindow() const { return static_cast<WPPWindow *>(container_); }

public slots:
    // Runs a command by its name; a name not in the table does nothing.
    void slotButtonClick(const QString &name);

private:
    kfc::ks_stdptr<OfficeObject> activePresentation() const;
    // The shapes of the current slide, through the active window's
    // selection; null after the failure box of the step that failed.
    kfc::ks_stdptr<OfficeObject> selectedSlideShapes(const char *windowFailure);
};

// The presentation program's event callbacks (the suite calls them).
HRESULT wppCloseCallback(wppapi::_Presentation *presentation);
HRESULT wppSaveCallback(wppapi::_Presentation *presentation);
HRESULT wppPrintOutPageSetCallback(wppapi::_Presentation *presentation, wpsapiex::PrintoutPageEx *page);
