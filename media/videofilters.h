#pragma once

// The video filters of a codec channel: the sender's name written into
// received camera pictures (name overlay), and the mirror and caption banner
// of the outgoing camera picture. Each is an FFmpeg filter graph built from
// a text description and rebuilt when the picture size changes.
//
// Threads: a graph is used by one thread only (the display thread of a
// receiving channel, the capture thread of channel 0): nameOverlay and
// outgoing run there. setSenderName and setBanner may be called from any
// thread; they only mark the graph stale, and the using thread rebuilds it
// at its next picture, so no graph is ever freed under the thread using it.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

class VideoFilters
{
public:
    // Largest filter description, in bytes.
    static constexpr int kMaxFilterDescription = 299;

    struct BannerSettings {
        bool show = false;
        int boxVisible = 0;
        int boxSite = 0;  // 0 top, other bottom
        int textSite = 0; // 0 centre, 1 left, 2 right
        int boxColor = 0;
        int textColor = 2;
        QString text = QStringLiteral("测试");
    };

    VideoFilters() = default;
    ~VideoFilters();
    VideoFilters(const VideoFilters &) = delete;
    VideoFilters &operator=(const VideoFilters &) = delete;

    // ---- settings (any thread) ----
    void setSenderName(const char *gbkName); // 30-byte GBK field or shorter C string
    QByteArray senderNameGbk() const;
    // The banner's box and text; whether it shows is the caller's switch.
    void setBanner(const BannerSettings &banner);
    BannerSettings banner() const;

    // ---- the using thread ----
    // The name overlay on a received picture, filtered in place.
    void nameOverlay(AVCodecContext *decoder, AVFrame *frame);
    // Mirror and/or banner on the outgoing picture, filtered in place; with
    // neither the picture is left alone.
    void outgoing(AVCodecContext *encoder, AVFrame *frame, bool banner, bool mirror);
    // Frees the graph (the using thread, or once it has ended).
    void release();

    // ---- descriptions (also used by the tests) ----
    // The font the text is drawn with: "msyh.ttc" in the program's data
    // folder, else a font of the system's that has Chinese characters
    // (looked up once through fontconfig). Empty when there is none, which
    // is said once on standard output; the text is then left out.
    static QString fontFile();
    // Tests put a stand-in for the system's font (nullptr: fontconfig); the
    // next fontFile looks it up again.
    static void setSystemFontFinder(std::function<QString()> finder);
    static QByteArray escapeFilterText(const QByteArray &utf8);
    static int fontSizeForWidth(int width); // 0: no text filter at this width
    static QByteArray nameOverlayDescription(const QByteArray &gbkName, int width, const QString &font);
    static QByteArray outgoingDescription(bool mirror, const BannerSettings &banner, int width, const QString &font);

private:
    int buildFilter(AVCodecContext *context, AVFrame *frame, const QByteArray &description);
    void freeGraph();
    // A new graph is due: never built, marked stale, or another size.
    bool needsBuild(const AVFrame *frame);

    AVFilterGraph *filterGraph_ = nullptr;
    AVFilterContext *bufferSource_ = nullptr;
    AVFilterContext *bufferSink_ = nullptr;
    int filterOk = 0;      // result of the last build: 1 built, -1 failed
    int filterWidth_ = -1; // size and switches the graph was built for
    int filterHeight_ = -1;
    bool filterMirror_ = false;
    bool filterBanner_ = false;
    std::atomic<bool> filterStale_{false}; // name or banner changed: rebuild at the next picture
    mutable std::mutex settingsMutex_;
    QByteArray senderName_;
    BannerSettings banner_;
};
