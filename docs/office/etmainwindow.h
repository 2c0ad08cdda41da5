#pragma once

// The embedded spreadsheet: ETWindow holds the program's window,
// EtMainWindow the program and its commands.

#include "officewindow.h"

class ETWindow : public HotKeyContainer
{
    Q_OBJECT

public:
    explicit ETWindow(QWidget *parent);
    IKRpcClient *initEtApplication() { return initApplication(); }
    void destroyEtApplication() { destroyApplication(); }
};

class EtMainWindow : public OfficeDocumentWindow
{
    Q_OBJECT

public:
    explicit EtMainWindow(QWidget *parent = nullptr);

    void protect();
    void unProtect();
    // Blocks Ctrl+S through the container's hot-key table.
    void disableSaveAsHotKey();

    void newDoc();
    void openDoc();
    void saveDoc();
    void saveAs();
    void getSaved();
    void getPagesNum();
    void FontSize();
    void AddSheet();
    void AddComment();
    void PrintArea();
    void InsertPic();
    void InsertHistogram();
    void setRangeValue();
    void rangeMerge();
    void setHeigthWidth();
    void setHeaderFooter();
    void setOrientation();
    void exportPdf();

    ETWindow *etWindow() const { return static_cast<ETWindow *>(container_); }

public slots:
    // Runs a command by its name; a name not in the table does nothing.
    void slotButtonClick(const QString &name);

private:
    kfc::ks_stdptr<OfficeObject> activeWorkbook() const;
    kfc::ks_stdptr<OfficeObject> activeSheet() const;
    // The active sheet's A1:D10; null (after its box where it failed) when
    // there is none.
    kfc::ks_stdptr<OfficeObject> sampleRange(bool *ended);
};

// The spreadsheet's event callbacks (the suite calls them).
HRESULT wpsWorkbookBeforeCloseCallback(etapi::_Workbook *workbook, short *cancel);
HRESULT wpsWorkbookBeforeSaveCallback(etapi::_Workbook *workbook, short *saveAsUi, short *cancel);
