#pragma once

// The office document panel: a tab widget with its tabs at the bottom and
// the pages "Word", "PPT" and "Excel", each holding one embedded office
// window. Its tab widget lives in the meeting window's document page and
// takes turns with the page's document-share label. The panel sends and
// captures nothing: the document area that the meeting window shares shows
// whatever the embedded program shows.
//
// One panel per run, made by the first open command. Its tab widget belongs
// to the page, but the panel takes it (and the office windows in it) along
// when it goes first: the programs then quit while the meeting window is
// still whole, as quitting runs the event loop. GUI thread only.

#include <QPointer>
#include <QTabWidget>
#include <QWidget>

class EtMainWindow;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class WPPMainWindow;
class WPSMainWindow;

class WPSControl : public QWidget
{
    Q_OBJECT

public:
    // What the panel uses of the meeting window.
    struct DocumentPage {
        QLabel *shareLabel;      // hidden while the panel shows
        QGridLayout *pageGrid;   // takes the panel's tab widget
        QTabWidget *centralTabs; // its document-share tab is index 2
    };

    explicit WPSControl(const DocumentPage &page, QWidget *parent = nullptr);
    ~WPSControl() override;

    // The document-share label hidden, the tab widget shown.
    void SetVisable();
    // Start (or restart) and embed one program kind and bring it to the front.
    void OpenWord();
    void OpenPPT();
    void OpenExcel();

    QTabWidget *tabWidget() const { return tabWidget_; }
    WPSMainWindow *wordWindow() const { return wps_; }
    WPPMainWindow *presentationWindow() const { return wpp_; }
    EtMainWindow *spreadsheetWindow() const { return et_; }

private:
    template <typename Window>
    void open(Window *&window, int index);

    WPSMainWindow *wps_ = nullptr;
    WPPMainWindow *wpp_ = nullptr;
    EtMainWindow *et_ = nullptr;
    QPointer<QTabWidget> tabWidget_;
    QWidget *pages_[3] = {};
    QVBoxLayout *pageLayouts_[3] = {};
    DocumentPage page_;
};
