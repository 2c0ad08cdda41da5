/*
 * Runs a player dialog for movie and music files around a Decoder that does the playing. Files,
 * stop and pause go to the decoder as signals, seeks and volume as direct calls; its state, the
 * length and still pictures come back as signals, while a timer polls the position. Moving
 * pictures are drawn through DrawData into the native window of the picture label, which can move
 * into a full screen host and back. On the way out the picture must come home and the decoder must
 * lose the display before the widgets are deleted.
 */
#include "moviedialog.h"

#include "ui_moviedialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>

#include <SDL.h>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
constexpr int kVolumeStep = 13;
constexpr qint64 kMicrosecondsPerSecond = 1000000;
const char kStoppedTime[] = "00.00.00 / 00:00:00";

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

MovieDialog::MovieDialog(MovieSink &sink, QWidget *parent)
    : QDialog(parent)
    , decoder_(new Decoder(sink, this))
    , ui(new Ui::MovieDialog)
    , hideTimer(new QTimer(this))
    , progressTimer(new QTimer(this))
    , image(QStringLiteral(":/image/MUSIC.jpg"))
{
    ui->setupUi(this);
    setFixedSize(706, 419);
    setAttribute(Qt::WA_DeleteOnClose);
    // The state enum needs a registered type to travel in a queued signal from another thread.
    qRegisterMetaType<Decoder::PlayState>("Decoder::PlayState");
    hideTimer->start(5000);
    progressTimer->setInterval(500);
    initUI();
    initSlot();
    initFFmpeg();
    ui->video_image->setFocusPolicy(Qt::StrongFocus);
    ui->video_image->setAlignment(Qt::AlignCenter);
    ui->video_image->setFrameShape(QFrame::Box);
    ui->video_image->setStyleSheet(QStringLiteral("QLabel{background-color:rgb(0,0,0);}"));
    // Painted by SDL once bound.
    ui->video_image->setText(QString());
}

// Repeats the closing steps for a dialog that is deleted without being closed; after a close the
// picture is already home and the cursor flag cleared. The decoder is deleted before ui, since its
// signals lead to slots that use the widgets.
MovieDialog::~MovieDialog()
{
    leaveFullScreen();
    releaseDisplay();
    delete decoder_; // stops the playback and waits for its threads
    decoder_ = nullptr;
    if (overrideCursorSet_)
        QApplication::restoreOverrideCursor();
    delete ui;
}

void MovieDialog::initUI()
{
    setWindowTitle(QStringLiteral("协同播放流媒体"));
    setWindowIcon(QIcon(QStringLiteral(":/image/player.ico")));
    // Without tracking, moves arrive only while a button is held, and a plain move would not bring
    // the controls back. The setting is per widget, so the label needs its own.
    setMouseTracking(true);
    ui->video_image->setMouseTracking(true);
    ui->labelTime->setStyleSheet(QStringLiteral("background: #5FFFFFFF;"));
    ui->labelTime->setText(QString::fromUtf8(kStoppedTime));
    ui->btnOpenUrl->hide();
    ui->lineEdit->hide();
    ui->btnPreview->hide();
    ui->btnNext->hide();
    ui->videoProgressSlider->installEventFilter(this);
    ui->video_image->installEventFilter(this);
    // Full screen needs the meeting window's host.
    ui->fullScreen_button->setEnabled(false);
}

void MovieDialog::initSlot()
{
    for (QPushButton *button : {ui->btnOpenLocal, ui->btnStop, ui->btnPause})
        connect(button, &QPushButton::clicked, this, &MovieDialog::buttonClickSlot);
    connect(ui->fullScreen_button, &QPushButton::clicked, this, &MovieDialog::fullScreenClickSlot);
    connect(hideTimer, &QTimer::timeout, this, &MovieDialog::timerSlot);
    connect(progressTimer, &QTimer::timeout, this, &MovieDialog::timerSlot);
    // sliderMoved comes only from the user's dragging, so the timer's setValue calls do not seek.
    connect(ui->videoProgressSlider, &QSlider::sliderMoved, this, &MovieDialog::seekProgress);
    connect(this, &MovieDialog::selectedVideoFile, decoder_, &Decoder::decoderFile);
    connect(this, &MovieDialog::stopVideo, decoder_, &Decoder::stopVideo);
    connect(this, &MovieDialog::pauseVideo, decoder_, &Decoder::pauseVideo);
    connect(decoder_, &Decoder::playStateChanged, this, &MovieDialog::playStateChanged);
    connect(decoder_, &Decoder::gotVideoTime, this, &MovieDialog::videoTime);
    connect(decoder_, &Decoder::gotVideo, this, &MovieDialog::showVideo);
}

void MovieDialog::initFFmpeg()
{
    if (avformat_network_init() < 0)
        qDebug() << "avformat network init failed";
    if (SDL_InitSubSystem(SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0)
        qDebug() << "SDL init failed";
}

// ---------------------------------------------------------------------------
// Drawing

void MovieDialog::SetInitMovieDisplay()
{
    // winId() creates the label's native window if there is none yet. The window is bound before
    // the decoder is given the dialog, so the first DrawData already has its target.
    windowId = static_cast<std::uint64_t>(ui->video_image->winId());
    drawing_.bind(windowId);
    decoder_->display().set(this);
}

int MovieDialog::DrawData(const AVFrame *picture, int width, int height)
{
    return drawing_.DrawData(picture, width, height);
}

void MovieDialog::releaseDisplay()
{
    // The decoder gives up the dialog first; in the other order DrawData could still be called on
    // a released drawing_.
    if (decoder_)
        decoder_->display().clear();
    drawing_.release();
    windowId = 0;
}

// ---------------------------------------------------------------------------
// Playing

QString MovieDialog::fileType(const QString &path)
{
    // "/a/b.flac" gives "flac" and so music, "/a/b.mkv" gives video. Without a dot the whole path
    // is compared. The result decides whether the controls may hide and is also passed to the
    // decoder.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? path : path.mid(dot + 1);
    static const QStringList music = {QStringLiteral("mp3"), QStringLiteral("ape"), QStringLiteral("flac"),
                                      QStringLiteral("wav")};
    return music.contains(suffix) ? QStringLiteral("music") : QStringLiteral("video");
}

void MovieDialog::playVideo(const QString &path)
{
    emit stopVideo();
    currentFile = path;
    currentType = fileType(path);
    if (currentType == QLatin1String("music")) {
        // Music has no picture to uncover, so the controls stay: with the timer stopped, nothing
        // clears isControlShown again.
        hideTimer->stop();
        isControlShown = true;
    } else {
        hideTimer->start();
    }
    ui->titleLable->setText(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    emit selectedVideoFile(currentFile, currentType);
}

void MovieDialog::addPathVideoToList(const QString &folder)
{
    static const QRegularExpression movieFile(
        QRegularExpression::anchoredPattern(QStringLiteral(".*\\.(264|rmvb|flv|mp4|mov|avi|mkv|ts|wav|flac|ape|mp3)")));
    const QDir directory(folder);
    const QFileInfoList entries = directory.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!movieFile.match(entry.fileName()).hasMatch())
            continue;
        const QString path = entry.absoluteFilePath();
        if (!playList_.contains(path))
            playList_.append(path);
    }
}

void MovieDialog::playNext()
{
    if (playList_.isEmpty())
        return;
    const int index = playList_.indexOf(currentFile);
    // The last file wraps to the first, and a current file that is not in the list also leads to
    // 0. With three entries, index 0 leads to 1 and index 2 to 0.
    const int next = index < 0 || index == playList_.size() - 1 ? 0 : index + 1;
    const QString file = playList_.at(next);
    if (QFileInfo::exists(file))
        playVideo(file);
    else
        playList_.removeAt(next);
}

void MovieDialog::buttonClickSlot()
{
    QObject *button = sender();
    if (button == ui->btnOpenLocal) {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择播放文件"), QStringLiteral("/"),
                                                          QStringLiteral("(*.264 *.mp4 *.rmvb *.avi *.mov *.flv *.mkv )"));
        if (path.isEmpty())
            return;
        playVideo(path);
        // The trailing slash is kept: "/a/b.mp4" gives "/a/", and a file in the root gives "/"
        // rather than an empty name.
        addPathVideoToList(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    } else if (button == ui->btnStop) {
        emit stopVideo();
    } else if (button == ui->btnPause) {
        emit pauseVideo();
    }
}

void MovieDialog::showStopped()
{
    playState = Decoder::STOP;
    // Left running, the timer would write the decoder's position over the values reset here.
    progressTimer->stop();
    ui->labelTime->setText(QString::fromUtf8(kStoppedTime));
    ui->videoProgressSlider->setValue(0);
    totalSeconds = 0;
}

void MovieDialog::playStateChanged(Decoder::PlayState state)
{
    switch (state) {
    case Decoder::PAUSE:
        ui->btnPause->setIcon(QIcon(QStringLiteral(":/image/play.ico")));
        playState = Decoder::PAUSE;
        break;
    case Decoder::STOP:
        image = QImage(QStringLiteral(":/image/MUSIC.jpg"));
        ui->btnPause->setIcon(QIcon(QStringLiteral(":/image/play.ico")));
        showStopped();
        update();
        break;
    case Decoder::PLAYING:
        ui->btnPause->setIcon(QIcon(QStringLiteral(":/image/pause.ico")));
        playState = Decoder::PLAYING;
        progressTimer->start();
        break;
    case Decoder::FINISH:
        // Auto play is asked first, but the setters never leave both flags on. The loop sends the
        // unchanged file and type straight to the decoder, without playVideo's stop.
        if (isAutoPlay)
            playNext();
        else if (isLoopPlay)
            emit selectedVideoFile(currentFile, currentType);
        else
            showStopped();
        break;
    }
}

void MovieDialog::videoTime(qlonglong time)
{
    // The length arrives in microseconds and is cut to whole seconds, the unit of the slider
    // everywhere: 3725000000 gives 3725 and reads 01:02:05.
    totalSeconds = time / kMicrosecondsPerSecond;
    ui->videoProgressSlider->setRange(0, static_cast<int>(totalSeconds));
    ui->labelTime->setText(QStringLiteral("00.00.00 / %1:%2:%3")
                               .arg(twoDigits(totalSeconds / 3600))
                               .arg(twoDigits(totalSeconds / 60 % 60))
                               .arg(twoDigits(totalSeconds % 60)));
}

void MovieDialog::timerSlot()
{
    if (sender() == progressTimer) {
        const qint64 played = static_cast<qint64>(decoder_->getCurrentTime());
        ui->videoProgressSlider->setValue(static_cast<int>(played));
        ui->labelTime->setText(QStringLiteral("%1.%2.%3 / %4:%5:%6")
                                   .arg(twoDigits(played / 3600))
                                   .arg(twoDigits(played / 60 % 60))
                                   .arg(twoDigits(played % 60))
                                   .arg(twoDigits(totalSeconds / 3600))
                                   .arg(twoDigits(totalSeconds / 60 % 60))
                                   .arg(twoDigits(totalSeconds % 60)));
    } else if (sender() == hideTimer) {
        // Reached after five seconds without a mouse move. While paused or stopped the controls
        // stay marked as shown; outside full screen only the mark changes, not the cursor.
        if (isControlShown && playState == Decoder::PLAYING) {
            if (window()->isFullScreen())
                setCursorShape(Qt::BlankCursor);
            isControlShown = false;
        }
    }
}

void MovieDialog::seekSeconds(int seconds)
{
    decoder_->seekProgress(static_cast<qint64>(seconds) * kMicrosecondsPerSecond);
}

void MovieDialog::seekProgress(int value)
{
    seekSeconds(value);
}

// ---------------------------------------------------------------------------
// Full screen, context menu, still picture

void MovieDialog::setFullScreenHost(std::function<void(QWidget *)> toggle, std::function<bool()> shown)
{
    fullScreenToggle = std::move(toggle);
    isFullScreenShown = std::move(shown);
    // Tests the member, since the parameter has been moved from. An empty toggle disables the
    // button.
    ui->fullScreen_button->setEnabled(static_cast<bool>(fullScreenToggle));
}

// The label's own window() tells where the picture is, so a second call, with the picture already
// home, does nothing.
void MovieDialog::leaveFullScreen()
{
    // The picture lives in the host while full screen: it comes home before
    // the dialog goes, or it would be left in the host without its place.
    if (fullScreenToggle && ui->video_image->window() != this)
        fullScreenToggle(ui->video_image);
}

void MovieDialog::fullScreenClickSlot()
{
    setFullScreen();
}

void MovieDialog::setFullScreen()
{
    if (!fullScreenToggle)
        return;
    // Going to full screen needs a playing file, coming back does not; otherwise a picture whose
    // movie stopped there could not return this way.
    const bool shown = isFullScreenShown && isFullScreenShown();
    if (shown || playState == Decoder::PLAYING)
        fullScreenToggle(ui->video_image);
}

void MovieDialog::setKeepRatio()
{
    // The picture is always stretched to the label.
    isKeepRatio = !isKeepRatio;
}

void MovieDialog::setAutoPlay()
{
    // Each of the two setters clears the other's flag, so playStateChanged need not weigh one
    // against the other.
    isAutoPlay = !isAutoPlay;
    isLoopPlay = false;
}

void MovieDialog::setLoopPlay()
{
    isLoopPlay = !isLoopPlay;
    isAutoPlay = false;
}

void MovieDialog::saveCurrentFrame()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存截图"), QStringLiteral("/"),
                                                      QStringLiteral("(*.jpg)"));
    if (path.isEmpty())
        return;
    // The movie's current picture while one is shown, else the still picture.
    const QImage current = decoder_->currentPicture();
    (current.isNull() ? image : current).save(path);
}

void MovieDialog::showVideo(QImage picture)
{
    image = picture;
    update();
}

void MovieDialog::showContextMenu(const QPoint &position)
{
    // Built afresh on each call, so the check marks follow the flags. The slots flip the flags
    // themselves and do not take the action's checked state.
    QMenu menu(this);
    QAction *fullScreen = menu.addAction(QStringLiteral("全屏"));
    fullScreen->setCheckable(true);
    fullScreen->setChecked(isFullScreenShown && isFullScreenShown());
    fullScreen->setEnabled(static_cast<bool>(fullScreenToggle));
    QAction *ratio = menu.addAction(QStringLiteral("视频长宽比"));
    ratio->setCheckable(true);
    ratio->setChecked(isKeepRatio);
    QAction *autoPlay = menu.addAction(QStringLiteral("连续播放"));
    autoPlay->setCheckable(true);
    autoPlay->setChecked(isAutoPlay);
    QAction *loopPlay = menu.addAction(QStringLiteral("循环播放"));
    loopPlay->setCheckable(true);
    loopPlay->setChecked(isLoopPlay);
    QAction *still = menu.addAction(QStringLiteral("截图"));
    connect(fullScreen, &QAction::triggered, this, &MovieDialog::setFullScreen);
    connect(ratio, &QAction::triggered, this, &MovieDialog::setKeepRatio);
    connect(autoPlay, &QAction::triggered, this, &MovieDialog::setAutoPlay);
    connect(loopPlay, &QAction::triggered, this, &MovieDialog::setLoopPlay);
    connect(still, &QAction::triggered, this, &MovieDialog::saveCurrentFrame);
    menu.exec(position);
}

// ---------------------------------------------------------------------------
// Mouse and keys

void MovieDialog::setCursorShape(Qt::CursorShape shape)
{
    // Qt stacks override cursors. Only the first call pushes one and later calls change it, so a
    // single restore brings back the cursor from before.
    if (!overrideCursorSet_) {
        QApplication::setOverrideCursor(QCursor(shape));
        overrideCursorSet_ = true;
    } else {
        QApplication::changeOverrideCursor(QCursor(shape));
    }
}

bool MovieDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->videoProgressSlider && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        QSlider *slider = ui->videoProgressSlider;
        if (press->button() == Qt::LeftButton && slider->width() > 0) {
            // With a slider 400 pixels wide and a range of 0 to 200, a press at x = 100 gives 0.25
            // and so second 50. The width test above prevents a division by zero.
            const double fraction = std::round(press->localPos().x()) / slider->width();
            const int value = static_cast<int>(fraction * (slider->maximum() - slider->minimum()) + slider->minimum());
            if (value != slider->sliderPosition()) {
                // setValue does not emit sliderMoved, so the seek is asked for separately.
                slider->setValue(value);
                seekSeconds(value);
            }
        }
    } else if (watched == ui->video_image) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            setFullScreen();
            return true;
        case QEvent::Resize:
            drawing_.resized(ui->video_image->width(), ui->video_image->height());
            break;
        case QEvent::MouseMove:
            // In the full screen host the label is no longer inside the dialog, so its moves are
            // handed over here.
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MovieDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Each move starts the five seconds again, so the controls hide only after a pause in
    // movement. For music the timer stays stopped, as playVideo left it.
    if (currentType == QLatin1String("video")) {
        hideTimer->stop();
        if (!isControlShown) {
            isControlShown = true;
            setCursorShape(Qt::ArrowCursor);
        }
        hideTimer->start();
    }
    QDialog::mouseMoveEvent(event);
}

void MovieDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        showContextMenu(event->globalPos());
}

// The empty body keeps QWidget's default from calling mousePressEvent, which would ask for the
// context menu again on a right double click.
void MovieDialog::mouseDoubleClickEvent(QMouseEvent *)
{
}

void MovieDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isFullScreenShown && isFullScreenShown())
        setFullScreen(); // the picture comes back before the dialog goes
    // QDialog answers Escape with reject(), which here closes the player, so one press in full
    // screen does both.
    QDialog::keyPressEvent(event);
}

void MovieDialog::keyReleaseEvent(QKeyEvent *event)
{
    const int value = ui->videoProgressSlider->value();
    switch (event->key()) {
    case Qt::Key_Space:
        emit pauseVideo();
        break;
    case Qt::Key_Escape:
        showNormal();
        break;
    case Qt::Key_Left:
        // Both seek limits are strict, so a step that would land on 0 or on the end, or beyond, is
        // not made: with a step of 5, value 5 stays and 6 goes to 1.
        if (value > seekStep)
            seekSeconds(value - seekStep);
        break;
    case Qt::Key_Right:
        if (value + seekStep < ui->videoProgressSlider->maximum())
            seekSeconds(value + seekStep);
        break;
    case Qt::Key_Up: {
        const int volume = decoder_->getVolume();
        // SDL_MIX_MAXVOLUME is 128, so 115 and everything above go to 128.
        decoder_->setVolume(volume <= SDL_MIX_MAXVOLUME - kVolumeStep ? volume + kVolumeStep : SDL_MIX_MAXVOLUME);
        break;
    }
    case Qt::Key_Down: {
        const int volume = decoder_->getVolume();
        // From 13 up a full step is taken off; 12 and below go to 0, so the volume never turns
        // negative.
        decoder_->setVolume(volume > kVolumeStep - 1 ? volume - kVolumeStep : 0);
        break;
    }
    default:
        QDialog::keyReleaseEvent(event);
        break;
    }
}

// ---------------------------------------------------------------------------
// Closing

void MovieDialog::reject()
{
    // Every way out closes the player, and closing deletes it.
    close();
}

void MovieDialog::closeEvent(QCloseEvent *event)
{
    if (!closing_) {
        // Set before the steps below, so a second close event, even one raised by them, does not
        // repeat them or emit closed() again.
        closing_ = true;
        // The picture stops before the window goes; the playback stops with it.
        leaveFullScreen();
        releaseDisplay();
        emit stopVideo();
        emit closed();
        if (overrideCursorSet_) {
            QApplication::restoreOverrideCursor();
            // Cleared so that the destructor does not restore a second time and take off an
            // override set elsewhere.
            overrideCursorSet_ = false;
        }
    }
    event->accept();
}
