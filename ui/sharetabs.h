#pragma once

class MediaChannels;
class QByteArray;
class QComboBox;
class QFont;
class QGridLayout;
class QImage;
class QLabel;
class QLineEdit;
class QObject;
class QToolBar;
class QWidget;
class WatchedShare;

// The meeting window's screen and document tabs: the label each shared
// picture is shown in, the tool bar fields that name whose screen or
// document is watched, the screen's picture mode ("屏幕质量优先": decoded
// pictures put on the label; "屏幕效率优先": the decoder draws into the
// label's native window), and the pictures as they arrive. The tool bars'
// commands, the full screen, the picture in picture and the office panel
// are the window's; whose share is watched is kept in the two WatchedShare
// the window gives.
//
// Threads: GUI thread only (decoded pictures are queued to it). The window
// owns it; the labels and fields are the pages' and tool bars' children.
class ShareTabs
{
public:
    // channels: the screen (1) and document (2) channels, whose show
    // switches and picture mode the tabs follow.
    ShareTabs(MediaChannels &channels, WatchedShare &screen, WatchedShare &document);

    // The page's label (the screen's, or the document's), whose events
    // labelEvents (the window) sees; then its place: the whole grid.
    QLabel &makeLabel(bool document, QWidget &page, QObject &labelEvents);
    void placeLabel(bool document, QGridLayout &grid);

    // The screen tool bar's picture mode box and name field, the document
    // tool bar's name field, at the bars' ends.
    void addScreenFields(QToolBar &bar, const QFont &font);
    void addDocumentField(QToolBar &bar, const QFont &font);

    // The screen's picture mode: 0 pictures on the label, 1 the decoder
    // draws (the label is cleared).
    void setScreenPictureMode(int mode);
    // A decoded screen picture, unless the user stopped watching or the
    // decoder draws itself.
    void showScreenPicture(const QImage &picture);
    // A decoded document picture; false when the document is not watched.
    bool showDocumentPicture(const QImage &picture);
    // Tab 1 (screen) or 2 (document) loses its picture.
    void clearPicture(int tabIndex);

    // "正在观看<name>的屏幕" or "的文档", and the sharer remembered.
    void showWatched(bool document, const QByteArray &gbkName);
    // The watched share ended: the field is cleared and the sharer forgotten.
    void forgetWatched(bool document);

    QLabel *screenLabel() const { return screenLabel_; }
    QLabel *documentLabel() const { return documentLabel_; }
    QLineEdit *screenNameField() const { return screenNameField_; }
    QLineEdit *documentNameField() const { return documentNameField_; }

private:
    MediaChannels &channels_;
    WatchedShare &screen_;
    WatchedShare &document_;
    QLabel *screenLabel_ = nullptr;
    QLabel *documentLabel_ = nullptr;
    QComboBox *screenModeBox_ = nullptr;
    QLineEdit *screenNameField_ = nullptr;
    QLineEdit *documentNameField_ = nullptr;
};
