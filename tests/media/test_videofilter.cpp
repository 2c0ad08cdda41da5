// Filter descriptions of the name overlay and the outgoing banner: exact
// texts, escaping that keeps names and banners literal, the length limit,
// and graphs that really run.
#include "apppaths.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediatestsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <cstring>
#include <thread>

namespace {
// Takes names and banners from text to pixels. The description builders are checked first, as
// exact strings or by letting libavfilter parse them; later tests give a CFFmpgLink real frames
// and judge the result from luma samples. Sender names go in as GBK bytes, while the descriptions
// carry UTF-8. The data folder and the system font finder outlive a single test, so the tests that
// replace them set them again on their last line.
const QString kFont = QStringLiteral("/opt/apps/zembrica/files/msyh.ttc");
// drawtext opens its font when the graph parser initialises it, so the parsed descriptions need a
// font file that exists on the machine. kFont above is only compared as text and need not exist.
const QString kSystemFont = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");

// The values as the table below shows them: boxSite 0 is the top and 1 the bottom tenth; textSite
// 0 is centred, 1 left, 2 right; colours are 0 red, 1 yellow, 2 blue, 3 green, 4 white. boxSite
// also sets the height of the text, even when the box itself is off.
VideoFilters::BannerSettings banner(bool show, int boxVisible, int boxSite, int textSite, int boxColor, int textColor,
                                  const QString &text)
{
    VideoFilters::BannerSettings settings;
    settings.show = show;
    settings.boxVisible = boxVisible;
    settings.boxSite = boxSite;
    settings.textSite = textSite;
    settings.boxColor = boxColor;
    settings.textColor = textColor;
    settings.text = text;
    return settings;
}

// One row of the table. The name becomes the end of the test's name, so it must be unique and made
// of letters and digits only.
struct OutgoingCase {
    const char *name;
    bool mirror;
    VideoFilters::BannerSettings banner;
    int width;
    const char *expected;
};

class OutgoingDescription : public ::testing::TestWithParam<OutgoingCase> {};

TEST_P(OutgoingDescription, IsExactly)
{
    const OutgoingCase &c = GetParam();
    // Compared byte for byte, so the order (hflip, drawbox, drawtext) and the order of the options
    // count too. The width matters only for the text: it picks the font size or drops the text.
    EXPECT_EQ(VideoFilters::outgoingDescription(c.mirror, c.banner, c.width, kFont), QByteArray(c.expected));
}

// The rows give font size 18 at width 352, 54 at 1280 and 90 at 1920; at 2560 the text goes but
// mirror and box stay. With show off, neither box nor text appears although boxVisible is 1. At
// the bottom of a 720 high picture the box starts at row 648 and the text at 658.
INSTANTIATE_TEST_SUITE_P(
    Table, OutgoingDescription,
    ::testing::Values(
        OutgoingCase{"MirrorOnly", true, banner(false, 1, 1, 2, 1, 4, "AB"), 640, "hflip"},
        OutgoingCase{"NothingApplies", false, banner(false, 1, 1, 2, 1, 4, "AB"), 640, ""},
        OutgoingCase{"BottomYellowBoxWhiteTextRight", false, banner(true, 1, 1, 2, 1, 4, "AB"), 1280,
                     "drawbox=y=9*ih/10:color=yellow:width=iw:height=ih/10:t=fill,drawtext=fontfile=/opt/apps/zembrica/"
                     "files/msyh.ttc:x=w-text_w-10:y=9*h/10+10:fontcolor=white:fontsize=54:text=AB"},
        OutgoingCase{"TopCentreWithoutBoxMirrored", true, banner(true, 0, 0, 0, 0, 2, "AB"), 352,
                     "hflip,drawtext=fontfile=/opt/apps/zembrica/files/msyh.ttc:x=(w-text_w)/2:y=10:fontcolor=blue:"
                     "fontsize=18:text=AB"},
        OutgoingCase{"LeftGreenAt1920", false, banner(true, 1, 0, 1, 3, 0, "AB"), 1920,
                     "drawbox=y=0:color=green:width=iw:height=ih/10:t=fill,drawtext=fontfile=/opt/apps/zembrica/files/"
                     "msyh.ttc:x=10:y=10:fontcolor=red:fontsize=90:text=AB"},
        OutgoingCase{"WiderThan1920KeepsTheOtherElements", true, banner(true, 1, 0, 1, 3, 0, "AB"), 2560,
                     "hflip,drawbox=y=0:color=green:width=iw:height=ih/10:t=fill"}),
    [](const ::testing::TestParamInfo<OutgoingCase> &info) { return std::string(info.param.name); });

TEST(NameOverlayDescription, FontSizeFollowsWidth)
{
    // The name is handed over in GBK, yet the expected description ends in its UTF-8 bytes: the
    // builder has to convert it.
    const QByteArray name = GbkText::fromUnicode(QStringLiteral("李四"));
    EXPECT_EQ(VideoFilters::nameOverlayDescription(name, 640, kFont),
              QByteArray("drawtext=fontfile=/opt/apps/zembrica/files/msyh.ttc:x=w-tw-10:y=h/10+10:fontcolor=red:"
                         "fontsize=36:text=")
                  + QStringLiteral("李四").toUtf8());
    // 640 is the last width with size 36, so one pixel more must already give 54.
    EXPECT_TRUE(VideoFilters::nameOverlayDescription(name, 641, kFont).contains(":fontsize=54:"));
    EXPECT_TRUE(VideoFilters::nameOverlayDescription(name, 1921, kFont).isEmpty()) << "no overlay above 1920";
}

// The escaped name must come out of the filter parsers as the literal text
// (drawtext's own escapes aside), and add no option and no filter.
struct EscapeCase {
    const char *name;
    const char *text;
};

// Each text holds a character that means something to a filter parser or to drawtext, or that the
// GBK conversion must carry through.
class FilterTextEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(FilterTextEscaping, TextArrivesLiterallyInOneDrawtext)
{
    const QByteArray text(GetParam().text);
    const QByteArray description = VideoFilters::nameOverlayDescription(GbkText::fromUnicode(QString::fromUtf8(text)),
                                                                      352, kSystemFont);
    // The graph is parsed but not configured, so no picture is needed. The unconnected ends of the
    // drawtext come back in inputs and outputs, which the caller has to free.
    AVFilterGraph *graph = avfilter_graph_alloc();
    AVFilterInOut *inputs = nullptr;
    AVFilterInOut *outputs = nullptr;
    ASSERT_GE(avfilter_graph_parse2(graph, description.constData(), &inputs, &outputs), 0) << description.constData();
    // An unescaped "a,hflip" would give two filters here, drawtext and hflip.
    ASSERT_EQ(graph->nb_filters, 1u) << "a second filter was injected: " << description.constData();
    AVFilterContext *drawtext = graph->filters[0];
    EXPECT_STREQ(drawtext->filter->name, "drawtext");
    std::uint8_t *value = nullptr;
    // The text belongs to drawtext's private options, which are reached from the filter context
    // only with the child search. The string returned is a copy that the caller frees.
    ASSERT_GE(av_opt_get(drawtext, "text", AV_OPT_SEARCH_CHILDREN, &value), 0);
    // drawtext takes '\' as an escape and '%' as an expansion of its own.
    QByteArray expected;
    for (const char c : text) {
        // "50%{pts}" must be stored as "50\%{pts}" and "a\b" as "a\\b"; drawtext removes that last
        // backslash when it draws.
        if (c == '\\' || c == '%')
            expected.append('\\');
        expected.append(c);
    }
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(value)), expected);
    std::uint8_t *color = nullptr;
    ASSERT_GE(av_opt_get(drawtext, "fontcolor", AV_OPT_SEARCH_CHILDREN, &color), 0);
    // Red reads back as RGBA with full opacity. Had the colon in "a:fontcolor=blue" stayed bare,
    // the later option would have won and blue would stand here.
    EXPECT_STREQ(reinterpret_cast<const char *>(color), "0xff0000ff") << "the name changed another option";
    av_free(value);
    av_free(color);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    avfilter_graph_free(&graph);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FilterTextEscaping,
    ::testing::Values(EscapeCase{"Colon", "a:fontcolor=blue"}, EscapeCase{"Equals", "x=y"},
                      EscapeCase{"Comma", "a,hflip"}, EscapeCase{"Semicolon", "a;b"},
                      EscapeCase{"Brackets", "[in]x[out]"}, EscapeCase{"SingleQuote", "it's"},
                      EscapeCase{"DoubleQuote", "say \"hi\""}, EscapeCase{"Backslash", "a\\b"},
                      EscapeCase{"Percent", "50%{pts}"}, EscapeCase{"LeadingAndTrailingBlanks", " a b "},
                      EscapeCase{"Chinese", "张三:李四"}),
    [](const ::testing::TestParamInfo<EscapeCase> &info) { return std::string(info.param.name); });

TEST(FilterDescriptionLimit, LongTextIsShortenedAtACharacterBoundary)
{
    const QString longName = QString(40, QChar(0x5F20)); // 40 CJK characters, 3 UTF-8 bytes each
    const QByteArray overlay = VideoFilters::nameOverlayDescription(GbkText::fromUnicode(longName), 352, kFont);
    EXPECT_LE(overlay.size(), VideoFilters::kMaxFilterDescription);
    // A character cut in half decodes to the replacement character, which encodes to other bytes,
    // so only a whole text survives the round trip.
    EXPECT_EQ(QString::fromUtf8(overlay).toUtf8(), overlay) << "cut inside a character";

    // 80 characters are 160 GBK bytes, well over the limit of 99; at two bytes each, at most 49
    // characters (98 bytes) can remain.
    const QString longBanner = QString(80, QChar(0x5F20));
    const QByteArray outgoing = VideoFilters::outgoingDescription(false, banner(true, 1, 0, 0, 0, 2, longBanner), 640, kFont);
    EXPECT_LE(outgoing.size(), VideoFilters::kMaxFilterDescription);
    // The 6 skips ":text=" itself. The text is the last option of the last filter, so everything
    // after it is banner text.
    const int textStart = outgoing.indexOf(":text=") + 6;
    const QString text = QString::fromUtf8(outgoing.mid(textStart));
    EXPECT_LE(GbkText::fromUnicode(text).size(), 99) << "banner text at most 99 GBK bytes";
    EXPECT_GT(text.size(), 0);
}

// A grey 352x288 picture.
AVFrame *greyPicture()
{
    // The caller owns the frame and frees it. Format and size must be set before the buffer is
    // requested, as they decide the planes and their strides.
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 352;
    frame->height = 288;
    av_frame_get_buffer(frame, 0);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], plane == 0 ? 60 : 128,
                    static_cast<std::size_t>(frame->linesize[plane] * (plane == 0 ? 288 : 144)));
    return frame;
}

// Counts samples brighter than the grey in the right half of the upper third. The grey has luma 60
// and red text about 81, so 70 lies between them and an untouched picture counts 0.
int brightPixelsTopRight(const AVFrame *frame)
{
    int bright = 0;
    for (int y = 0; y < frame->height / 3; ++y)
        for (int x = frame->width / 2; x < frame->width; ++x)
            bright += frame->data[0][y * frame->linesize[0] + x] > 70 ? 1 : 0;
    return bright;
}

TEST(NameOverlay, NameWithSyntaxCharactersIsDrawn)
{
    CFFmpgLink link;
    link.setSenderName(GbkText::fromUnicode(QStringLiteral("王五:a=b,c")).constData());
    link.textLineOn = true;
    AVFrame *frame = greyPicture();
    // 1 means the picture was filtered; the result is in the same frame, which is why its size is
    // read again afterwards.
    EXPECT_EQ(link.VideoFilter(nullptr, frame), 1);
    EXPECT_EQ(frame->width, 352);
    EXPECT_GT(brightPixelsTopRight(frame), 20) << "the red name was drawn in the upper right";
    av_frame_free(&frame);
}

TEST(NameOverlay, SwitchedOffLeavesThePicture)
{
    CFFmpgLink link;
    link.setSenderName("abc");
    AVFrame *frame = greyPicture();
    // 0 means no filter ran: a name alone is not enough without textLineOn.
    EXPECT_EQ(link.VideoFilter(nullptr, frame), 0);
    EXPECT_EQ(brightPixelsTopRight(frame), 0);
    av_frame_free(&frame);
}

TEST(BannerFilter, ChangingTheBannerWhileTheCameraRunsIsSafe)
{
    // The capture thread rebuilds its graph itself; SetBanner from another
    // thread only marks it stale.
    mediatest::FakeMediaSink recorder;
    CFFmpgLink link(&recorder);
    link.sendVideo = 1;
    ASSERT_EQ(link.encode_init(352, 288, 25, 2), 1);
    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (int n = 0; n < 40; ++n) {
            const auto picture = mediatest::syntheticYuv(352, 288, n);
            link.encode_video_v4l2(picture.data());
        }
        done = true;
    });
    int changes = 0;
    while (!done) {
        // The text colour index is always one step from the box's (modulo 5), so the two differ in
        // every round. The counter in the text makes each banner new, even when the other values
        // come round again.
        link.SetBanner(true, changes % 2, changes % 3, changes % 3, changes % 5, (changes + 1) % 5,
                       QStringLiteral("横幅%1").arg(changes));
        ++changes;
        std::this_thread::yield();
    }
    capture.join();
    // One message for each of the 40 pictures: no change of banner may cost a picture.
    EXPECT_EQ(recorder.messages().size(), 40u);
}

} // namespace

namespace {

TEST(BannerFilter, ChannelReopenedAfterCloseFiltersAgain)
{
    // Close frees the graph; a camera that opens the channel again must get
    // a new one, not the freed one.
    mediatest::FakeMediaSink recorder;
    CFFmpgLink link(&recorder);
    // Mirroring makes every picture pass through a filter graph; without a filter to apply, the
    // reopened channel would not put the graph to the test.
    link.isMirrorVideo = 1;
    link.sendVideo = 1;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(link.encode_init(352, 288, 25, 2), 1);
        for (int n = 0; n < 2; ++n) {
            const auto picture = mediatest::syntheticYuv(352, 288, n);
            EXPECT_GT(link.encode_video_v4l2(picture.data()), 0);
        }
        link.Close();
    }
    EXPECT_EQ(recorder.messages().size(), 4u);
}

// The banner's filled box across the top, its text inside it.
TEST(BannerFilter, TheBoxAndItsTextAreDrawnOnTheCamerasPicture)
{
    CFFmpgLink link;
    // Box at the top in white (4), text centred in red (0).
    link.SetBanner(true, 1, 0, 0, 4, 0, QStringLiteral("会议"));
    AVFrame *frame = greyPicture();
    EXPECT_EQ(link.VideoEncodeFilter(nullptr, frame), 1);
    // White box: bright across the top tenth, the grey picture below it.
    EXPECT_GT(frame->data[0][2 * frame->linesize[0] + 2], 200) << "no box";
    EXPECT_EQ(frame->data[0][(frame->height / 2) * frame->linesize[0] + 2], 60);
    // Red text on white: darker samples inside the box, around its middle.
    int dark = 0;
    // The box is 28 rows high here. Red is about 81 in luma and the white box about 235, so
    // samples under 150 in the middle third come from the text.
    for (int y = 0; y < frame->height / 10; ++y)
        for (int x = frame->width / 3; x < frame->width * 2 / 3; ++x)
            dark += frame->data[0][y * frame->linesize[0] + x] < 150 ? 1 : 0;
    EXPECT_GT(dark, 20) << "no text in the box";
    av_frame_free(&frame);
}

// The font: the data folder's "msyh.ttc" first, else the Chinese font the
// system has.
TEST(FilterFont, TheDataFoldersFontComesFirstElseTheSystemsChineseFont)
{
    const QString installed = AppPaths::dataFolder();
    // The new folder is empty, so the first lookup has to fall back on the system's font.
    QTemporaryDir folder;
    AppPaths::setDataFolder(folder.path());
    const QString system = VideoFilters::fontFile();
    EXPECT_TRUE(QFileInfo(system).isFile()) << system.toStdString();
    const QString own = folder.filePath(QStringLiteral("msyh.ttc"));
    // The copy has the same contents as the system's font, so only the path tells which one was
    // chosen. The second lookup must look in the folder again instead of keeping the earlier
    // answer.
    ASSERT_TRUE(QFile::copy(system, own));
    EXPECT_EQ(VideoFilters::fontFile(), own);
    // The name is drawn with it.
    CFFmpgLink link;
    link.setSenderName(GbkText::fromUnicode(QStringLiteral("王五")).constData());
    link.textLineOn = true;
    AVFrame *frame = greyPicture();
    link.VideoFilter(nullptr, frame);
    EXPECT_GT(brightPixelsTopRight(frame), 20);
    av_frame_free(&frame);
    // Set back before the temporary folder is deleted at the end of the test.
    AppPaths::setDataFolder(installed);
}

// Without any Chinese font the text is left out, said once, and the rest of
// the outgoing picture's filters still work.
TEST(FilterFont, WithoutAChineseFontTheTextIsLeftOutAndThatIsSaidOnce)
{
    // An empty path from the finder stands for a system without a Chinese font.
    VideoFilters::setSystemFontFinder([] { return QString(); });
    testing::internal::CaptureStdout();
    EXPECT_TRUE(VideoFilters::fontFile().isEmpty());
    EXPECT_TRUE(VideoFilters::fontFile().isEmpty());
    const std::string said = testing::internal::GetCapturedStdout();
    // The whole output of both lookups is compared, so a second message would fail the test.
    EXPECT_EQ(said, "no Chinese font found: names and banners are drawn without their text\n");

    EXPECT_EQ(VideoFilters::outgoingDescription(true, banner(true, 1, 0, 0, 1, 4, QStringLiteral("AB")), 640,
                                                VideoFilters::fontFile()),
              QByteArray("hflip,drawbox=y=0:color=yellow:width=iw:height=ih/10:t=fill"));
    EXPECT_TRUE(VideoFilters::nameOverlayDescription("abc", 352, VideoFilters::fontFile()).isEmpty());

    // The camera's picture is still mirrored: bright on the left becomes bright on the right.
    CFFmpgLink link;
    link.isMirrorVideo = 1;
    link.SetBanner(true, 1, 0, 0, 1, 4, QStringLiteral("AB"));
    AVFrame *frame = greyPicture();
    // The left quarter, 88 columns, becomes bright in every row.
    for (int y = 0; y < frame->height; ++y)
        std::memset(frame->data[0] + y * frame->linesize[0], 235, static_cast<std::size_t>(frame->width / 4));
    EXPECT_EQ(link.VideoEncodeFilter(nullptr, frame), 1);
    // The last row lies clear of the banner's box at the top, whose yellow has a luma of about 210
    // and would pass the check below even without mirroring. Column 350 of the result comes from
    // column 1 of the source.
    const int lastRow = frame->height - 1;
    EXPECT_GT(frame->data[0][lastRow * frame->linesize[0] + frame->width - 2], 200) << "the picture was not mirrored";
    av_frame_free(&frame);
    VideoFilters::setSystemFontFinder(nullptr);
}

} // namespace
