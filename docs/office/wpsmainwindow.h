#pragma once

// The embedded word processor: WPSWindow holds the program's window,
// WPSMainWindow the program and its commands.

#include "officewindow.h"

class WPSWindow : public HotKeyContainer
{
    Q_OBJECT

public:
    explicit WPSWindow(QWidget *parent);
    IKRpcClient *initWpsApplication() { return initApplication(); }
    void destroyWpsApplication() { destroyApplication(); }
};

class WPSMainWindow : public OfficeDocumentWindow
{
    Q_OBJECT

public:
    explicit WPSMainWindow(QWidget *parent = nullptr);

    // Runs a command by its name; a name not in the table does nothing.
    void slotButtonClick(const QString &name);

    void showAllTool();
    void enableProtect();
    void disableProtect();
    // Blocks Ctrl+S through the container's hot-key table.
    void disableHotKey();

    void newDoc();
    void openDoc();
    void saveAs();
    void closeDoc();
    void printOutDoc();
    void getSaved();
    void setHeaderFooter();
    void getPagesNum();
    void listTemplates();
    void hyperlinks();
    void highlight();
    void inserttable();
    void setFontSize();
    void insertEllipse();

    WPSWindow *wpsWindow() const { return static_cast<WPSWindow *>(container_); }

private:
    kfc::ks_stdptr<OfficeObject> extension() const;
    kfc::ks_stdptr<OfficeObject> activeDocument() const;
};

// The word processor's event callbacks (the suite calls them).
HRESULT wpsDocumentBeforeCloseCallback(wpsapi::_Document *document, short *cancel);
HRESULT wpsDocumentBeforeSaveCallback(wpsapi::_Document *document, short *saveAsUi, short *cancel);
