#pragma once

// The chairman's movie player, "协同播放流媒体": picks a local movie file,
// plays it with the Decoder (which streams it into the room as it plays),
// shows the picture through SDL, the progress and the time, and keeps a
// play list of the movie files in the chosen file's folder.
//
// Threads: a widget of the GUI thread. DrawData is the one exception: the
// decoder's video thread calls it through the decoder's display slot, which
// the dialog binds in SetInitMovieDisplay and clears before it closes.
// Closing stops the playback (waiting for the decoder's threads) and
// deletes the dialog.

#include "decoder.h"
#include "moviedisplay.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <functional>

class QTimer;
namespace Ui {
class MovieDialog;
}

class MovieDialog : public QDialog, public MovieDisplay
{
    Q_OBJECT

public:
    // sink: where the decoder sends the room's movie stream; it must
    // outlive the dialog.
    MovieDialog(MovieSink &sink, QWidget *parent = nullptr);
    ~MovieDialog() override;

    // Binds the picture label to SDL drawing; called right after show().
    void SetInitMovieDisplay();
    int DrawData(const AVFrame *picture, int width, int height) override;

    Decoder *decoder() const { return decoder_; }
    const QStringList &playList() const { return playList_; }
    Decoder::PlayState shownPlayState() const { return playState; }
    bool autoPlay() const { return isAutoPlay; }
    bool loopPlay() const { return isLoopPlay; }
    qint64 totalLengthSeconds() const { return totalSeconds; }

    // "music" for the audio file suffixes (written in small letters),
    // "video" for everything else.
    static QString fileType(const QString &path);
    // Plays a movie file, as a chosen file is played.
    void playVideo(const QString &path);
    // Adds the folder's movie files to the play list.
    void addPathVideoToList(const QString &folder);
    void playNext();

    // The meeting window's full-screen host: toggles the given widget in and
    // out of full screen. Until the window sets it, full screen is offered
    // disabled.
    std::function<void(QWidget *)> fullScreenToggle;
    // Whether that host shows a widget full screen now.
    std::function<bool()> isFullScreenShown;
    // Sets both and offers full screen.
    void setFullScreenHost(std::function<void(QWidget *)> toggle, std::function<bool()> shown);

signals:
    void selectedVideoFile(QString file, QString type);
    void stopVideo();
    void pauseVideo();
    // The dialog closes (and is deleted): the meeting window forgets it.
    void closed();

public slots:
    void buttonClickSlot();
    void fullScreenClickSlot();
    void timerSlot();
    void seekProgress(int value);
    void videoTime(qlonglong time);
    void playStateChanged(Decoder::PlayState state);
    void setFullScreen();
    void setKeepRatio();
    void setAutoPlay();
    void setLoopPlay();
    void saveCurrentFrame();
    void showVideo(QImage picture);
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void leaveFullScreen();
    void initUI();
    void initSlot();
    void initFFmpeg();
    void showContextMenu(const QPoint &position);
    void showStopped();
    void seekSeconds(int seconds);
    void setCursorShape(Qt::CursorShape shape);
    void releaseDisplay();

    Decoder *decoder_ = nullptr;
    std::uint64_t windowId = 0;
    MovieWindowDrawing drawing_;
    Ui::MovieDialog *ui = nullptr;
    QStringList playList_;
    QString currentFile;
    QString currentType;
    QTimer *hideTimer = nullptr;
    QTimer *progressTimer = nullptr;
    bool isControlShown = true;
    bool isKeepRatio = false;
    QImage image;
    bool isAutoPlay = false;
    bool isLoopPlay = true;
    Decoder::PlayState playState = Decoder::STOP;
    qint64 totalSeconds = 0;
    int seekStep = 15;
    bool overrideCursorSet_ = false;
    bool closing_ = false;
};
