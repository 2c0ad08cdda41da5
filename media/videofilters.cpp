/*
 * Draws a name or a caption banner into video pictures, or mirrors them, by writing an FFmpeg
 * filter description as text and running the picture through the graph parsed from it. Settings
 * wait under settingsMutex_ with a stale flag; at the next picture needsBuild takes the flag, a
 * description is composed and buildFilter turns it into a graph. runGraph then replaces the
 * picture's contents in place. If the build fails, pictures pass through unchanged until something
 * calls for another build. The font lookup is shared by the whole program and has a lock of its
 * own.
 */
#include "videofilters.h"

#include "apppaths.h"
#include "gbktext.h"

#include <QFileInfo>

#include <fontconfig/fontconfig.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

namespace {
const char *const kColorNames[] = {"red", "yellow", "blue", "green", "white"};

// An index outside 0 to 4 falls back to entry 0, red, so a bad setting cannot break the
// description.
const char *colorName(int index)
{
    return kColorNames[index >= 0 && index < 5 ? index : 0];
}

// Backslash-escapes every character of special (and whitespace when asked).
QByteArray backslashEscape(const QByteArray &text, const char *special, bool whitespace)
{
    QByteArray escaped;
    escaped.reserve(text.size() * 2);
    for (const char c : text) {
        if (std::strchr(special, c) || (whitespace && (c == ' ' || c == '\t' || c == '\n' || c == '\r')))
            escaped.append('\\');
        escaped.append(c);
    }
    return escaped;
}

// A value as it must stand after "key=" inside a filter description: first
// for the option parser (':' ends a value), then for the graph parser
// (',' ';' '[' ']' end a filter).
QByteArray escapeOptionValue(const QByteArray &value)
{
    // The order matters: the graph parser reads first and strips the outer layer, the option
    // parser the inner one. "a:b" becomes "a\:b" here and "a\\:b" below, where the added backslash
    // is itself escaped.
    const QByteArray option = backslashEscape(value, "\\':=", true);
    return backslashEscape(option, "\\'[],;", true);
}

// Drops the last character (not byte) of a UTF-8 text.
QByteArray dropLastCharacter(const QByteArray &utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (text.isEmpty())
        return QByteArray();
    // A character outside the basic plane takes two QChars; removing just one would leave half a
    // surrogate pair.
    text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
    return text.toUtf8();
}

// prefix + escaped text, the text shortened at a character boundary until
// the whole stays within the description limit.
QByteArray withFittingText(const QByteArray &prefix, QByteArray utf8Text)
{
    // Ends because each round removes one character; with no text left the prefix is returned even
    // if it alone is too long, and buildFilter then refuses it.
    for (;;) {
        // The limit applies after escaping, which can multiply the length: one '%' grows to five
        // bytes, one backslash to eight. Shortening the raw text and escaping it anew never cuts
        // an escape in two.
        const QByteArray description = prefix + VideoFilters::escapeFilterText(utf8Text);
        if (description.size() <= VideoFilters::kMaxFilterDescription || utf8Text.isEmpty())
            return description;
        utf8Text = dropLastCharacter(utf8Text);
    }
}
} // namespace

namespace {

// A font of the system's that has Chinese characters, as fontconfig chooses
// it for Chinese text; empty when the closest font it has lacks them.
QString findChineseFont()
{
    if (!FcInit())
        return QString();
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(":lang=zh-cn"));
    if (!pattern)
        return QString();
    // Both substitutions must come before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    QString path;
    if (match) {
        // Both pointers lead into match and are not ours to free; the path is copied out before
        // match is destroyed.
        FcCharSet *characters = nullptr;
        FcChar8 *file = nullptr;
        // "会": fontconfig always answers with some font, maybe a Latin one.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch
            && FcCharSetHasChar(characters, 0x4F1A)
            && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = QString::fromUtf8(reinterpret_cast<const char *>(file));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// The system's font, looked up once for the whole program.
struct SystemFont {
    std::mutex mutex;
    bool lookedUp = false;
    QString path;
    std::function<QString()> finder = findChineseFont;
};

SystemFont &systemFont()
{
    // Built at the first call, which C++ makes safe even when several threads arrive together.
    static SystemFont font;
    return font;
}

} // namespace

// The program's own font is looked for at every call, so it wins as soon as it is there; only the
// fontconfig answer is remembered.
QString VideoFilters::fontFile()
{
    const QString own = AppPaths::dataFolder() + QStringLiteral("/msyh.ttc");
    if (QFileInfo::exists(own))
        return own;
    SystemFont &font = systemFont();
    std::lock_guard<std::mutex> lock(font.mutex);
    if (!font.lookedUp) {
        // Set before the outcome is known, so an empty result counts too: neither the search nor
        // the message repeats. The finder runs with the mutex held and must not call
        // setSystemFontFinder.
        font.lookedUp = true;
        font.path = font.finder ? font.finder() : QString();
        if (font.path.isEmpty()) {
            std::printf("no Chinese font found: names and banners are drawn without their text\n");
            std::fflush(stdout);
        }
    }
    return font.path;
}

void VideoFilters::setSystemFontFinder(std::function<QString()> finder)
{
    SystemFont &font = systemFont();
    std::lock_guard<std::mutex> lock(font.mutex);
    font.finder = finder ? std::move(finder) : std::function<QString()>(findChineseFont);
    font.lookedUp = false;
    font.path.clear();
}

QByteArray VideoFilters::escapeFilterText(const QByteArray &utf8)
{
    // drawtext expands "%{...}" and takes '\' as an escape in its text.
    return escapeOptionValue(backslashEscape(utf8, "\\%", false));
}

// The bounds are inclusive: 640 gives 36, 641 gives 54, and from 1921 on the result is 0.
int VideoFilters::fontSizeForWidth(int width)
{
    if (width <= 352)
        return 18;
    if (width <= 640)
        return 36;
    if (width <= 1280)
        return 54;
    if (width <= 1920)
        return 90;
    return 0;
}

QByteArray VideoFilters::nameOverlayDescription(const QByteArray &gbkName, int width, const QString &font)
{
    const int fontSize = fontSizeForWidth(width);
    if (fontSize == 0 || font.isEmpty())
        return QByteArray();
    // The name ends 10 pixels from the right edge, a tenth of the height plus 10 from the top: y
    // is 58 in a picture 480 high.
    const QByteArray prefix = "drawtext=fontfile=" + escapeOptionValue(font.toUtf8())
                              + ":x=w-tw-10:y=h/10+10:fontcolor=red:fontsize=" + QByteArray::number(fontSize)
                              + ":text=";
    return withFittingText(prefix, GbkText::toUnicode(gbkName).toUtf8());
}

QByteArray VideoFilters::outgoingDescription(bool mirror, const BannerSettings &banner, int width, const QString &font)
{
    QList<QByteArray> elements;
    // The filters run in list order: mirroring first keeps the caption readable, and the box comes
    // before the text so that the text lies on top.
    if (mirror)
        elements.append("hflip");
    // The box is a tenth of the height: 480 rows give a band of 48, starting at row 0 or 432.
    if (banner.show && banner.boxVisible) {
        // A filled box: "t=fill" (FFmpeg 5 no longer knows the older "max").
        elements.append(QByteArray(banner.boxSite == 0 ? "drawbox=y=0:color=" : "drawbox=y=9*ih/10:color=")
                        + colorName(banner.boxColor) + ":width=iw:height=ih/10:t=fill");
    }
    const int fontSize = fontSizeForWidth(width);
    QByteArray textPrefix;
    QByteArray text;
    // Without a font the text is left out: the mirror and the box stay.
    if (banner.show && fontSize > 0 && !font.isEmpty()) {
        const char *x = banner.textSite == 1 ? "10" : banner.textSite == 2 ? "w-text_w-10" : "(w-text_w)/2";
        textPrefix = QByteArray("drawtext=fontfile=") + escapeOptionValue(font.toUtf8()) + ":x=" + x
                     + ":y=" + (banner.boxSite == 0 ? "10" : "9*h/10+10") + ":fontcolor="
                     + colorName(banner.textColor) + ":fontsize=" + QByteArray::number(fontSize) + ":text=";
        // At most 99 GBK bytes, cut at a character boundary.
        const QByteArray gbk = GbkText::fromUnicode(banner.text);
        text = GbkText::toUnicode(gbk.left(GbkText::fittingLength(gbk, 99))).toUtf8();
    }
    QByteArray head = elements.join(',');
    if (textPrefix.isEmpty())
        return head;
    // The comma is added only between filters. With nothing to draw the description stays empty,
    // which buildFilter answers with -1.
    if (!head.isEmpty())
        head += ',';
    return withFittingText(head + textPrefix, text);
}

void VideoFilters::setSenderName(const char *gbkName)
{
    const QByteArray name = gbkName ? GbkText::readField(gbkName, 30) : QByteArray();
    std::lock_guard<std::mutex> lock(settingsMutex_);
    // Setting the same name again costs no rebuild; a null name counts as empty.
    if (name != senderName_) {
        senderName_ = name;
        filterStale_ = true;
    }
}

QByteArray VideoFilters::senderNameGbk() const
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return senderName_;
}

VideoFilters::BannerSettings VideoFilters::banner() const
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return banner_;
}

void VideoFilters::setBanner(const BannerSettings &banner)
{
    std::lock_guard<std::mutex> lock(settingsMutex_);
    banner_ = banner;
    // Raised after the new value is stored, under the same lock, so a thread that sees the flag
    // also reads the new banner.
    filterStale_ = true;
}

VideoFilters::~VideoFilters()
{
    release();
}

void VideoFilters::freeGraph()
{
    avfilter_graph_free(&filterGraph_);
    // Both contexts belonged to the graph and were freed with it.
    bufferSource_ = nullptr;
    bufferSink_ = nullptr;
}

void VideoFilters::release()
{
    freeGraph();
    // The next picture builds a graph again.
    filterOk = 0;
    // No picture is -1 wide, so needsBuild is sure to ask for a new graph.
    filterWidth_ = -1;
    filterHeight_ = -1;
}

int VideoFilters::buildFilter(AVCodecContext *context, AVFrame *frame, const QByteArray &description)
{
    // The old graph goes first, so after a failure none is left that was built for other settings.
    freeGraph();
    if (description.isEmpty() || description.size() > kMaxFilterDescription)
        return -1;
    filterGraph_ = avfilter_graph_alloc();
    const AVFilter *source = avfilter_get_by_name("buffer");
    const AVFilter *sink = avfilter_get_by_name("buffersink");
    if (!filterGraph_ || !source || !sink)
        return -1;

    if (avfilter_graph_create_filter(&bufferSink_, sink, "out", nullptr, nullptr, filterGraph_) < 0) {
        std::printf("Cannot create buffer sink\n");
        freeGraph();
        return -1;
    }
    // Whatever the filters work in, the result comes out as YUV 4:2:0; this has to be set before
    // the graph is configured.
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(bufferSink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
        freeGraph();
        return -1;
    }

    // The buffer source refuses a 0/1 time base, which decoders report.
    AVRational timeBase = context ? context->time_base : AVRational{0, 1};
    if (timeBase.num <= 0 || timeBase.den <= 0)
        timeBase = AVRational{1, 25};
    AVRational aspect = frame->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0)
        aspect = AVRational{1, 1};
    char arguments[256];
    std::snprintf(arguments, sizeof(arguments), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  frame->width, frame->height, frame->format, timeBase.num, timeBase.den, aspect.num, aspect.den);
    if (avfilter_graph_create_filter(&bufferSource_, source, "in", arguments, nullptr, filterGraph_) < 0) {
        std::printf("Cannot create buffer source\n");
        freeGraph();
        return -1;
    }

    // Named from the parsed text's point of view: outputs is the open end that feeds its first
    // filter, our source "in"; inputs is where its last filter delivers, our sink "out".
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    bool ok = outputs && inputs;
    if (ok) {
        // The name must be heap memory of FFmpeg's, since avfilter_inout_free frees it.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = bufferSource_;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = bufferSink_;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        ok = avfilter_graph_parse_ptr(filterGraph_, description.constData(), &inputs, &outputs, nullptr) >= 0
             && avfilter_graph_config(filterGraph_, nullptr) >= 0;
    }
    // The parser updates both pointers to what it left unconnected; freeing them here covers
    // success and failure alike.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        freeGraph();
        return -1;
    }
    return 1;
}

namespace {
// Pushes frame through the graph and puts the result back into the same
// frame object; on failure the frame is left as it was.
bool runGraph(AVFilterContext *source, AVFilterContext *sink, AVFrame *frame)
{
    // KEEP_REF gives the graph a reference of its own; without it the frame would be emptied here
    // and lost if a later step failed.
    if (av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        std::printf("Error while add frame.\n");
        return false;
    }
    AVFrame *filtered = av_frame_alloc();
    if (!filtered || av_buffersink_get_frame(sink, filtered) < 0) {
        std::printf("Error while add frame.\n");
        av_frame_free(&filtered);
        return false;
    }
    // av_frame_move_ref overwrites its target without releasing it, so the old picture has to be
    // let go first.
    av_frame_unref(frame);
    av_frame_move_ref(frame, filtered);
    av_frame_free(&filtered);
    return true;
}
} // namespace

bool VideoFilters::needsBuild(const AVFrame *frame)
{
    // Cleared before the caller reads the settings: a change arriving in between raises the flag
    // again and costs one extra build, but is never lost.
    const bool stale = filterStale_.exchange(false);
    if (!stale && frame->width == filterWidth_ && frame->height == filterHeight_)
        return false;
    // Recorded before the build is tried, so a failing description is not parsed again for every
    // picture of that size.
    filterWidth_ = frame->width;
    filterHeight_ = frame->height;
    return true;
}

void VideoFilters::nameOverlay(AVCodecContext *decoder, AVFrame *frame)
{
    if (!frame)
        return;
    // Wider than 1920 pixels there is no text, so no overlay at all: the
    // build fails and pictures pass unfiltered until the size changes.
    if (needsBuild(frame))
        filterOk = buildFilter(decoder, frame, nameOverlayDescription(senderNameGbk(), frame->width, fontFile()));
    if (filterOk == 1)
        runGraph(bufferSource_, bufferSink_, frame);
}

// With both switches off it returns before needsBuild, so a pending change stays marked until one
// of them is on.
void VideoFilters::outgoing(AVCodecContext *encoder, AVFrame *frame, bool banner, bool mirror)
{
    if (!frame || (!banner && !mirror))
        return;
    const bool switched = mirror != filterMirror_ || banner != filterBanner_;
    // needsBuild stands first because || would skip it after a switch; the size and the flag would
    // then stay unhandled and the next picture would build again.
    if (needsBuild(frame) || switched) {
        filterMirror_ = mirror;
        filterBanner_ = banner;
        BannerSettings settings;
        {
            // Held only for the copy, so setBanner does not wait for a graph to be built.
            std::lock_guard<std::mutex> lock(settingsMutex_);
            settings = banner_;
        }
        // The caller's switch overrides the stored show value.
        settings.show = banner;
        filterOk = buildFilter(encoder, frame, outgoingDescription(mirror, settings, frame->width, fontFile()));
    }
    if (filterOk == 1)
        runGraph(bufferSource_, bufferSink_, frame);
}
