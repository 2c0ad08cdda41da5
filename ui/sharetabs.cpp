// The meeting window's screen and document tabs (see the header).
#include "sharetabs.h"

#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediachannels.h"
#include "watchedshare.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolBar>

namespace {

const char kShareLabelStyle[] = "QLabel{background-color:rgb(0,0,0);}";

QLabel *makeShareLabel(QWidget &page, QObject &filter)
{
    auto *label = new QLabel(&page);
    // With strong focus the label can take key presses, so the event filter sees those as well as
    // the mouse.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    label->setStyleSheet(QString::fromUtf8(kShareLabelStyle));
    // Shared pictures are scaled to the label; a large one must not grow it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    label->installEventFilter(&filter);
    return label;
}

QLineEdit *makeNameField(QToolBar &bar, const QFont &font)
{
    auto *field = new QLineEdit(&bar);
    field->setFont(font);
    field->setReadOnly(true);
    bar.addWidget(field);
    return field;
}

} // namespace

ShareTabs::ShareTabs(MediaChannels &channels, WatchedShare &screen, WatchedShare &document)
    : channels_(channels), screen_(screen), document_(document)
{
}

QLabel &ShareTabs::makeLabel(bool document, QWidget &page, QObject &labelEvents)
{
    // A reference to the member pointer, so the assignment below fills screenLabel_ or
    // documentLabel_ itself.
    QLabel *&label = document ? documentLabel_ : screenLabel_;
    label = makeShareLabel(page, labelEvents);
    return *label;
}

void ShareTabs::placeLabel(bool document, QGridLayout &grid)
{
    // Still null until makeLabel has run for the same tab, so that call has to come first.
    QLabel *label = document ? documentLabel_ : screenLabel_;
    grid.addWidget(label, 0, 0, 1, 1);
    label->show();
}

void ShareTabs::addScreenFields(QToolBar &bar, const QFont &font)
{
    screenModeBox_ = new QComboBox(&bar);
    screenModeBox_->setFont(font);
    screenModeBox_->addItem(QStringLiteral("屏幕质量优先"));
    screenModeBox_->addItem(QStringLiteral("屏幕效率优先"));
    // Connected after the items are in: adding the first one moves the index from -1 to 0 and
    // would already call the slot. The index is passed on as the mode, so quality must stay item 0
    // and efficiency item 1. The lambda uses this, so the tabs must still exist whenever the box
    // signals.
    QObject::connect(screenModeBox_, QOverload<int>::of(&QComboBox::currentIndexChanged), screenModeBox_,
                     [this](int mode) { setScreenPictureMode(mode); });
    bar.addWidget(screenModeBox_);
    screenNameField_ = makeNameField(bar, font);
}

void ShareTabs::addDocumentField(QToolBar &bar, const QFont &font)
{
    documentNameField_ = makeNameField(bar, font);
}

void ShareTabs::setScreenPictureMode(int mode)
{
    // Any value other than 0 counts as 1. showScreenPicture reads the mode back from this link, so
    // pictures still queued at the switch do not reach the label. Mode 1 also needs the screen
    // label to have been made.
    channels_.screenLink().SetScreenPictureMode(mode != 0 ? 1 : 0);
    if (mode != 0)
        screenLabel_->clear();
}

void ShareTabs::showScreenPicture(const QImage &picture)
{
    // Pictures that arrive after the user stopped watching, or in efficiency
    // mode (the decoder draws itself), are dropped.
    const CFFmpgLink &channel = channels_.screenLink();
    if (!channel.showEnabled || channel.screenPictureMode() != 0)
        return;
    screenLabel_->setPixmap(QPixmap::fromImage(picture));
}

// The result follows the watch switch, not the picture: a null picture on a watched channel leaves
// the last one standing and still returns true.
bool ShareTabs::showDocumentPicture(const QImage &picture)
{
    if (!channels_.fileLink().showEnabled)
        return false;
    // Made into a pixmap here: a QPixmap belongs to the GUI thread.
    if (!picture.isNull())
        documentLabel_->setPixmap(QPixmap::fromImage(picture));
    return true;
}

void ShareTabs::clearPicture(int tabIndex)
{
    // Other tab indexes change nothing.
    if (tabIndex == 1)
        screenLabel_->clear();
    else if (tabIndex == 2)
        documentLabel_->clear();
}

void ShareTabs::showWatched(bool document, const QByteArray &gbkName)
{
    // Decoded once, for both the field and the sharer. For the name "Li" the document field reads
    // "正在观看Li的文档". The fields must have been added to their tool bars before.
    const QString name = GbkText::toUnicode(gbkName);
    (document ? documentNameField_ : screenNameField_)
        ->setText(QStringLiteral("正在观看") + name + (document ? QStringLiteral("的文档") : QStringLiteral("的屏幕")));
    (document ? document_ : screen_).setSharer(name);
}

void ShareTabs::forgetWatched(bool document)
{
    (document ? documentNameField_ : screenNameField_)->clear();
    (document ? document_ : screen_).setSharer(QString());
}
