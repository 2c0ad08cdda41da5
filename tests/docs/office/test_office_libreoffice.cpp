// The document page on the real LibreOffice, through the bridge the program
// loads, on an X server of the test's own: a .docx made here opened with
// "打开Word" in the meeting window, the tool bars, protection, the event
// callbacks and a command of each kind's table, a file opened through the
// office's own open command, and the office ended with the window.
// LibreOffice starts once for the whole program: the steps run in order on
// the one office. Skipped where Xvfb or the bridge is missing.
#include "apppaths.h"
#include "etmainwindow.h"
#include "modalwatcher.h"
#include "officebackend.h"
#include "officeplugin.h"
#include "privatexserver.h"
#include "screenwindow.h"
#include "wpscontrol.h"
#include "wpsmainwindow.h"
#include "wppmainwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Built during static initialization, before the first test runs, and kept until the program
// exits, so the tests here share one screen of 1366x768 pixels.
const PrivateXServer xserver({"1366x768x24"});

// A .docx written by hand: the parts a word processor needs, stored in a
// zip without compression.
class DocxWriter
{
public:
    // Each part is written as a local header, its name and its bytes, while its entry for the
    // central directory gathers in memory. The directory and the end record follow once the part
    // offsets are known. The text goes into the XML as it stands, so it must hold no character
    // that XML would need escaped, such as < or &.
    static bool write(const QString &path, const QString &text)
    {
        const QByteArray types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>";
        const QByteArray relations =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>";
        // The size in w:sz counts half points, so 96 gives 48 pt letters, large enough for the
        // pixel count on the page to find them.
        const QByteArray document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
            "<w:p><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>"
            + text.toUtf8() + "</w:t></w:r></w:p></w:body></w:document>";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray central;
        // The end record states the number of entries as a literal 3, so a part added here needs
        // that number changed as well.
        const std::pair<const char *, QByteArray> parts[] = {
            {"[Content_Types].xml", types}, {"_rels/.rels", relations}, {"word/document.xml", document}};
        for (const auto &part : parts) {
            const QByteArray name(part.first);
            // Taken before the part is written, because the central directory must point at the
            // start of the local header. The first part gets 0. The second gets 30 bytes of header
            // plus 19 of name plus the size of the first part's data.
            const quint32 offset = static_cast<quint32>(file.pos());
            const quint32 crc = crc32(part.second);
            const quint32 size = static_cast<quint32>(part.second.size());
            QByteArray local;
            put32(local, 0x04034b50);
            // In order: version 2.0 needed to unpack, the flag for UTF-8 names, method 0 (stored),
            // then time and date left at zero.
            put16(local, 20), put16(local, 0x0800), put16(local, 0), put16(local, 0), put16(local, 0);
            // The checksum comes first, then the compressed and the plain size, which are equal
            // because nothing is compressed.
            put32(local, crc), put32(local, size), put32(local, size);
            // The name's length, then a zero for the extra field: a reader finds the data right
            // after the name.
            put16(local, static_cast<quint16>(name.size())), put16(local, 0);
            file.write(local + name + part.second);
            put32(central, 0x02014b50);
            // The central entry has one field more than the local header at its start, the version
            // that made the file. After it come the same version needed, flag, method, time and
            // date, which have to agree with the local header.
            put16(central, 20), put16(central, 20), put16(central, 0x0800), put16(central, 0), put16(central, 0),
                put16(central, 0);
            put32(central, crc), put32(central, size), put32(central, size);
            // The name's length, then zeros for the extra field, the comment, the disk number and
            // the internal attributes.
            put16(central, static_cast<quint16>(name.size())), put16(central, 0), put16(central, 0),
                put16(central, 0), put16(central, 0);
            // External attributes, then the offset of the local header. These end the fixed 46
            // bytes of the entry, and the name must come directly after them.
            put32(central, 0), put32(central, offset);
            central += name;
        }
        // Read after the last part and before the directory is written, so it is the directory's
        // own start.
        const quint32 centralOffset = static_cast<quint32>(file.pos());
        file.write(central);
        QByteArray end;
        put32(end, 0x06054b50);
        // This disk's number, the disk where the directory starts, the entries on this disk and
        // the entries in all.
        put16(end, 0), put16(end, 0), put16(end, 3), put16(end, 3);
        // A reader starts from this record at the end of the file: the directory's size and offset
        // lead it to the entries. The last zero is the length of an archive comment.
        put32(end, static_cast<quint32>(central.size())), put32(end, centralOffset), put16(end, 0);
        file.write(end);
        return file.error() == QFileDevice::NoError;
    }

private:
    // Zip numbers are little-endian whatever the machine's own order: 0x0800 is appended as the
    // bytes 00 08.
    static void put16(QByteArray &out, quint16 value)
    {
        out.append(char(value & 0xff)).append(char(value >> 8));
    }
    // The low half goes first, which keeps the whole number little-endian: 0x04034b50 comes out as
    // 50 4b 03 04, the "PK" mark that opens a zip entry.
    static void put32(QByteArray &out, quint32 value)
    {
        put16(out, quint16(value & 0xffff));
        put16(out, quint16(value >> 16));
    }
    // The CRC-32 that zip uses, worked out bit by bit without a table, which is quick enough for
    // parts this small. Empty data gives 0, since the start value is inverted at the end.
    static quint32 crc32(const QByteArray &data)
    {
        quint32 crc = 0xffffffffu;
        for (const char byte : data) {
            // The cast keeps a char of 0x80 or more from being sign-extended: 0xe4 in UTF-8 text
            // would otherwise become 0xffffffe4 and spoil the upper 24 bits.
            crc ^= static_cast<quint8>(byte);
            // Each round shifts out one bit. When that bit is 1, 0 - 1 gives a mask of all ones
            // and the polynomial is mixed in; when it is 0 the mask is 0 and only the shift
            // remains.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
};

// Calls of our office interface on an application, as the windows make them.
class Automation
{
public:
    // Callers pass the bare pointer of a temporary that is gone after the statement, so
    // application_ is what the later calls of at() work on.
    explicit Automation(OfficeObject *application) : application_(application) {}
    // The object at the end of a path of members.
    kfc::ks_stdptr<OfficeObject> at(std::initializer_list<std::pair<const char *, std::initializer_list<KVariant>>> path)
    {
        // The walk starts at the application itself, so an empty path gives the application back.
        kfc::ks_stdptr<OfficeObject> current(application_.get());
        for (const auto &step : path) {
            kfc::ks_stdptr<OfficeObject> next;
            // A failed call and a call that succeeds without an object both end the walk with an
            // empty pointer. Tests therefore check the result before they use it.
            if (FAILED(officeGet(current.get(), step.first, &next, step.second)) || !next)
                return {};
            current = next;
        }
        return current;
    }
    // The call's result code is dropped. The caller sees what the call put into the variant, or
    // the variant as it was constructed if the call put nothing there.
    static KVariant value(OfficeObject *target, const char *member, std::initializer_list<KVariant> args = {})
    {
        KVariant result;
        officeCall(target, member, args, nullptr, &result);
        return result;
    }

private:
    kfc::ks_stdptr<OfficeObject> application_;
};

// The application the window's client gives, over the window's frame.
template <typename Window>
kfc::ks_stdptr<OfficeObject> applicationOf(Window *window, HRESULT (IKRpcClient::*get)(OfficeObject **))
{
    // Stays empty when there is no window or the window has no client. The member pointer picks
    // the getter, so one template serves the word processor, the spreadsheet and the presentation.
    kfc::ks_stdptr<OfficeObject> application;
    if (window && window->client())
        (window->client()->*get)(application.put());
    return application;
}

// Processes whose command line names the office's pipe of this program.
int officeProcesses(const QString &pipe)
{
    // Looks at each folder under /proc and passes over those without a readable cmdline. The match
    // is by substring in the raw bytes, so the zero bytes between arguments do no harm, but a name
    // that is the beginning of a longer one is found in the longer one too.
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(pipe.toUtf8()))
            ++count;
    }
    return count;
}

// Dark pixels of an area: the rendered text of the document.
int darkPixels(const QImage &image)
{
    // qGray runs from 0 for black to 255 for white. The limit of 80 counts black letters with
    // their darkest edges and leaves out white paper and light grey.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80)
                ++dark;
    return dark;
}

// The X connection of the test's own checks, for the whole run.
Display *testDisplay()
{
    // Opened at the first call, on the display that the DISPLAY variable names at that moment. The
    // result is kept, a null one included, so callers check for null. Being separate from Qt's
    // connection, it asks the server itself what is there.
    static Display *display = XOpenDisplay(nullptr);
    return display;
}

// The office's own window inside a native widget (the X11 child of the
// widget's window that the office made), in the widget's coordinates; empty
// while there is none.
QRect officeWindowIn(QWidget *container)
{
    Display *display = testDisplay();
    if (!display || !container)
        return QRect();
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // An empty rectangle has area 0, so the first viewable child with any area replaces it, and
    // later ones only if they are larger.
    QRect largest;
    // winId() makes the widget a native window if it was not one yet. The tree is queried afresh
    // at each call, so polling callers see a window that arrives or changes size later.
    if (XQueryTree(display, static_cast<Window>(container->winId()), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // IsViewable requires the ancestors to be mapped as well, so a child of a hidden page
            // is not counted. The position is relative to the container's window, which lets
            // callers compare the result with the container's rect().
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
                && attributes.width * attributes.height > largest.width() * largest.height())
                largest = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(children);
    }
    return largest;
}

// The office's windows of the top level, shown on the screen: the X
// server's own children of LibreOffice's class.
QStringList officeTopLevelWindows()
{
    QStringList found;
    Display *display = testDisplay();
    if (!display)
        return found;
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        XClassHint hint{};
        // A window that is not shown, or that carries no class hint, is passed over. The class is
        // asked for last, so no strings have been allocated when the earlier checks fail.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
            || !XGetClassHint(display, children[i], &hint))
            continue;
        const QString name = QString::fromLatin1(hint.res_name);
        const QString windowClass = QString::fromLatin1(hint.res_class);
        // Xlib allocated both strings. They are freed only here, after the QStrings above have
        // taken copies.
        XFree(hint.res_name);
        XFree(hint.res_class);
        // The name or the class may carry the office's mark; the break lists a window once even
        // when both do.
        for (const QString &part : {name, windowClass})
            if (part.startsWith(QLatin1String("libreoffice"), Qt::CaseInsensitive)
                || part.startsWith(QLatin1String("soffice"), Qt::CaseInsensitive)) {
                found << name + QLatin1Char('/') + windowClass;
                break;
            }
    }
    XFree(children);
    return found;
}

// Puts the real bridge in place around the meeting window of ScreenWindowTest. A new fixture is
// made for each test, so each starts with an empty profile folder and an empty folder for its
// files. Tests that end the window themselves call shutdown() and then reset window_.
class RealOffice : public ScreenWindowTest
{
protected:
    void SetUp() override
    {
        ScreenWindowTest::SetUp();
        // A skip in the base class only returns from the base's SetUp, so it has to be asked for
        // here. Without this the bridge would be loaded for a test that is not going to run.
        if (IsSkipped())
            return;
        ASSERT_TRUE(profile_.isValid());
        // Set before the bridge is loaded, because the call below reads the folder back and hands
        // it over.
        AppPaths::setOfficeProfileFolder(profile_.path());
        if (!loadOfficePlugin(QStringLiteral(BRIDGE_FOLDER), AppPaths::officeProfileFolder()))
            GTEST_SKIP() << "the LibreOffice bridge is not built";
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/libreoffice/program/soffice.bin")))
            GTEST_SKIP() << "LibreOffice is not installed";
        // Takes the place of the file dialog. The lambda reads chosenFile when it is called and
        // ignores its arguments, so a test sets the path before each click, for opening and saving
        // alike.
        OfficeDocumentWindow::setFileChooser([this](bool, QWidget *, const QString &) { return chosenFile; });
    }
    void TearDown() override
    {
        ScreenWindowTest::TearDown();
        // The chooser holds a pointer to this fixture, which is destroyed after the test, so it
        // must not stay installed.
        OfficeDocumentWindow::setFileChooser({});
        setOfficeBackend(OfficeBackend::absent());
    }

    // Removed with its content when the fixture is destroyed, which is after TearDown.
    QTemporaryDir profile_;
    QTemporaryDir files_;
    QString chosenFile;
};

// The steps build on one another: the protection step types into the document opened first, the
// callback step saves and closes it, and the highlight step starts a new one. Moving a step
// changes what the later ones find.
TEST_F(RealOffice, TheDocumentPageRunsTheThreeKindsAndTheOfficeEndsWithTheWindow)
{
    // The name carries this process's id. It serves to count the office's processes and, at the
    // end, to find the pipe's file.
    const QString pipe = QStringLiteral("zembrica_office_%1").arg(::getpid());
    const QString docx = files_.filePath(QStringLiteral("会议纪要.docx"));
    const QString text = QStringLiteral("Zembrica meeting notes");
    ASSERT_TRUE(DocxWriter::write(docx, text));
    // Watches from before the first command. The texts gather over the whole test, so the check
    // for no boxes has to come before the callback step, which expects some.
    ModalWatcher boxes;

    // "打开Word", then the document through the window's open command.
    window_->OpenWordFile();
    WPSControl *panel = window_->documentPanel();
    ASSERT_NE(panel, nullptr);
    WPSMainWindow *word = panel->wordWindow();
    ASSERT_TRUE(word->hasApplication()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(officeProcesses(pipe), 1);
    // Must be set before the click, as the chooser answers with it during the command.
    chosenFile = docx;
    word->slotButtonClick(QStringLiteral("打开文档"));
    Automation wordApp(applicationOf(word, &IKRpcClient::getWpsApplication).get());
    const auto content = wordApp.at({{"get_ActiveDocument", {}}, {"get_Content", {}}});
    ASSERT_TRUE(content);
    EXPECT_TRUE(Automation::value(content.get(), "get_Text").toText().contains(text));
    // What the page shows: the document's text drawn inside the meeting
    // window, in the page below the bars and rulers (the text is 48 pt).
    const QRect page(word->mapToGlobal(QPoint(0, 0)), word->size());
    EXPECT_TRUE(window_->geometry().contains(page));
    // Leaves out the margin and the bars: on a page of 1000x600 the area starts 50 from the left
    // and 150 from the top and is 750 wide and 200 high.
    const QRect textArea(page.x() + page.width() / 20, page.y() + page.height() / 4, page.width() * 3 / 4,
                         page.height() / 3);
    // The screen is grabbed anew at each try, since the office draws in its own process and may
    // finish later than the command.
    EXPECT_TRUE(waitFor([&] { return darkPixels(grabScreen(textArea).toImage()) > 300; }, 20s));
    grabScreen().save(QStringLiteral("office_libreoffice_word.png"));
    {
        SCOPED_TRACE("the office's window fills its page, beside the tab bar, at every size");
        QWidget *container = word->container();
        // Equal rectangles mean that the office's window starts at 0,0 of the container and has
        // exactly its size. The second condition keeps the container's lower edge above the tab
        // bar, so the window cannot cover the tabs.
        const auto fillsPage = [&] {
            const QRect bar(panel->tabWidget()->tabBar()->mapToGlobal(QPoint(0, 0)),
                            panel->tabWidget()->tabBar()->size());
            return officeWindowIn(container) == container->rect()
                   && container->mapToGlobal(container->rect().bottomLeft()).y() < bar.top();
        };
        EXPECT_TRUE(waitFor(fillsPage, 20s)) << "office window " << officeWindowIn(container).width() << "x"
                                             << officeWindowIn(container).height() << ", page "
                                             << container->width() << "x" << container->height();
        // Kept before the first resize, because the second one returns to this size.
        const QRect full = window_->geometry();
        // Smaller (as far as the window goes) and back.
        for (const QSize size : {QSize(1000, 600), full.size()}) {
            // The page is already filled at the old size, so fillsPage() alone could succeed
            // before the resize has taken effect. Waiting for a size other than this one rules
            // that out.
            const QSize before = container->size();
            window_->resize(size);
            EXPECT_TRUE(waitFor([&] { return container->size() != before && fillsPage(); }, 20s))
                << size.width() << "x" << size.height() << ": office window " << officeWindowIn(container).width()
                << "x" << officeWindowIn(container).height() << ", page " << container->width() << "x"
                << container->height();
        }
        // Another page in front and back again: the window is where it was.
        panel->tabWidget()->setCurrentIndex(1);
        panel->tabWidget()->setCurrentIndex(0);
        EXPECT_TRUE(waitFor(fillsPage, 20s));
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    {
        SCOPED_TRACE("tool bars");
        // The bar's object is kept and asked again after each command, so the checks see the
        // office's state and not the button's.
        const auto standard = wordApp.at({{"get_CommandBars", {}}, {"get_Item", {KVariant::text("Standard")}}});
        ASSERT_TRUE(standard);
        EXPECT_TRUE(Automation::value(standard.get(), "get_Visible").toBool());
        // The command is a toggle: the first call hides the bar, the second shows it again. That
        // leaves the bars as the next checks expect them.
        word->hideToolBar();
        EXPECT_FALSE(Automation::value(standard.get(), "get_Visible").toBool());
        word->hideToolBar();
        EXPECT_TRUE(Automation::value(standard.get(), "get_Visible").toBool());
        // Office collections count from 1, so this is the first control of the bar.
        const auto button = wordApp.at({{"get_CommandBars", {}},
                                        {"get_Item", {KVariant::text("Formatting")}},
                                        {"get_Controls", {}},
                                        {"get_Item", {KVariant::i4(1)}}});
        ASSERT_TRUE(button);
        word->hideToolBtn();
        EXPECT_FALSE(Automation::value(button.get(), "get_Visible").toBool());
        word->hideToolBtn();
        EXPECT_TRUE(Automation::value(button.get(), "get_Visible").toBool());
        kfc::ks_stdptr<OfficeObject> extension;
        // The extended interface is a separate one of the application. It is queried for first,
        // then asked for OfficeObject, through which members can be called by name.
        officeQuery(applicationOf(word, &IKRpcClient::getWpsApplication).get(), wpsapi::IID__Application_extend)
            .get()
            ->QueryInterface(IID_OfficeObject, reinterpret_cast<void **>(extension.put()));
        // Also a toggle. The tool bars are showing at this point, so the first call hides them and
        // the second brings them back.
        word->showAllTool();
        EXPECT_FALSE(Automation::value(extension.get(), "get_AllToolbarsVisible").toBool());
        word->showAllTool();
        EXPECT_TRUE(Automation::value(extension.get(), "get_AllToolbarsVisible").toBool());
    }
    {
        SCOPED_TRACE("protection");
        const auto document = wordApp.at({{"get_ActiveDocument", {}}});
        const auto selection = wordApp.at({{"get_Selection", {}}});
        word->enableProtect();
        // In Word's object model 3 stands for read-only protection, and -1, expected further down,
        // for none.
        EXPECT_EQ(Automation::value(document.get(), "get_ProtectionType").toInt(), 3);
        // The call's own result is not looked at: what counts is that the text did not reach the
        // document.
        officeCall(selection.get(), "TypeText", {KVariant::text("REFUSED")});
        EXPECT_FALSE(Automation::value(content.get(), "get_Text").toText().contains("REFUSED"));
        word->disableProtect();
        EXPECT_EQ(Automation::value(document.get(), "get_ProtectionType").toInt(), -1);
        officeCall(selection.get(), "TypeText", {KVariant::text("ALLOWED")});
        const auto all = wordApp.at({{"get_ActiveDocument", {}}, {"get_Content", {}}});
        EXPECT_TRUE(Automation::value(all.get(), "get_Text").toText().contains("ALLOWED"));
    }
    {
        SCOPED_TRACE("save and close callbacks");
        // Each of the two registrations is answered by a box of its own, which the count of 2 at
        // the end of this step checks.
        word->registerSaveEvent();
        word->registerCloseEvent();
        chosenFile = files_.filePath(QStringLiteral("另存.docx"));
        word->slotButtonClick(QStringLiteral("另存文档"));
        EXPECT_TRUE(QFileInfo(chosenFile).size() > 0);
        // Waited for, since the event comes from the office and may arrive after the command has
        // returned.
        EXPECT_TRUE(waitFor([&] { return boxes.texts().contains(QStringLiteral("保存回调")); }));
        word->slotButtonClick(QStringLiteral("关闭文档"));
        EXPECT_TRUE(waitFor([&] { return boxes.texts().contains(QStringLiteral("关闭回调")); }));
        EXPECT_EQ(boxes.texts().count(QStringLiteral("注册成功")), 2);
    }
    {
        SCOPED_TRACE("a word-processor command");
        // The step before closed the document, so the command needs a new one to write into.
        word->slotButtonClick(QStringLiteral("新建文档"));
        word->slotButtonClick(QStringLiteral("突出显示"));
        const auto range = wordApp.at({{"get_Selection", {}}, {"get_Range", {}}});
        ASSERT_TRUE(range);
        // The command leaves the text it inserted selected, so the selection gives both the text
        // and its colour. Index 7 is yellow in Word's list of colours.
        EXPECT_EQ(Automation::value(range.get(), "get_Text").toText(), QStringLiteral("突出显示"));
        EXPECT_EQ(Automation::value(range.get(), "get_HighlightColorIndex").toInt(), 7);
        // Marks the document as unchanged although it was written to, so that there are no unsaved
        // edits when the window is closed below.
        officeCall(wordApp.at({{"get_ActiveDocument", {}}}).get(), "put_Saved", {KVariant::boolean(true)});
    }
    {
        SCOPED_TRACE("a spreadsheet command");
        window_->OpenExcelFile();
        EtMainWindow *sheet = panel->spreadsheetWindow();
        ASSERT_TRUE(sheet->hasApplication());
        // Opening the spreadsheet has to bring its page to the front: the word processor is page
        // 0, the spreadsheet page 2.
        EXPECT_EQ(panel->tabWidget()->currentIndex(), 2);
        Automation calc(applicationOf(sheet, &IKRpcClient::getEtApplication).get());
        const auto firstRow = calc.at({{"get_ActiveSheet", {}}, {"get_Range", {KVariant::text("A1"), KVariant::text("D1")}}});
        ASSERT_TRUE(firstRow);
        // One command both merges and splits, depending on the state of the cells, so clicking
        // twice covers both directions and leaves the row as it was.
        sheet->slotButtonClick(QStringLiteral("合并取消单元格"));
        EXPECT_TRUE(Automation::value(firstRow.get(), "get_MergeCells").toBool());
        sheet->slotButtonClick(QStringLiteral("合并取消单元格"));
        EXPECT_FALSE(Automation::value(firstRow.get(), "get_MergeCells").toBool());
        const auto activeSheet = calc.at({{"get_ActiveSheet", {}}});
        sheet->slotButtonClick(QStringLiteral("文档保护"));
        EXPECT_TRUE(Automation::value(activeSheet.get(), "get_ProtectContents").toBool());
        sheet->slotButtonClick(QStringLiteral("取消保护"));
        EXPECT_FALSE(Automation::value(activeSheet.get(), "get_ProtectContents").toBool());
        officeCall(calc.at({{"get_ActiveWorkbook", {}}}).get(), "put_Saved", {KVariant::boolean(true)});
    }
    {
        SCOPED_TRACE("a presentation command");
        window_->OpenPPTFile();
        WPPMainWindow *slides = panel->presentationWindow();
        ASSERT_TRUE(slides->hasApplication());
        Automation impress(applicationOf(slides, &IKRpcClient::getWppApplication).get());
        const auto presentation = impress.at({{"get_ActivePresentation", {}}});
        const auto all = impress.at({{"get_ActivePresentation", {}}, {"get_Slides", {}}});
        ASSERT_TRUE(all);
        // The count is compared with the one before the command, so the test does not depend on
        // how many slides a new presentation has.
        const long long before = Automation::value(all.get(), "get_Count").toInt();
        slides->slotButtonClick(QStringLiteral("添加幻灯片"));
        EXPECT_EQ(Automation::value(all.get(), "get_Count").toInt(), before + 1);
        slides->slotButtonClick(QStringLiteral("开始播放"));
        // The show starts in the office's own time. The test waits until it runs and stands at
        // slide 1 before it moves on, so that the step to slide 2 starts from a known place. Slide
        // 2 exists because one was added above.
        EXPECT_TRUE(waitFor([&] { return Automation::value(presentation.get(), "get_SlideShowRunning").toBool(); }));
        EXPECT_TRUE(waitFor([&] { return Automation::value(presentation.get(), "get_SlideShowPosition").toInt() == 1; }));
        officeCall(presentation.get(), "SlideShowNext");
        EXPECT_TRUE(waitFor([&] { return Automation::value(presentation.get(), "get_SlideShowPosition").toInt() == 2; }));
        grabScreen().save(QStringLiteral("office_libreoffice_show.png"));
        officeCall(presentation.get(), "SlideShowEnd");
        officeCall(presentation.get(), "put_Saved", {KVariant::boolean(true)});
    }

    // Closing the meeting window ends the office: no process, no pipe, no
    // profile lock left.
    window_->shutdown();
    window_.reset();
    // Polled first, because the office may need a moment to exit. The two checks below look only
    // once and rely on the process being gone.
    EXPECT_TRUE(waitFor([&] { return officeProcesses(pipe) == 0; }, 20s));
    // LibreOffice keeps its pipe as a file in /tmp named after the user and the pipe: user 1000
    // and process 4242 give /tmp/OSL_PIPE_1000_zembrica_office_4242.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipe)));
    // The profile is a folder named after this process's id inside the profile folder.
    EXPECT_FALSE(QFileInfo::exists(profile_.filePath(QStringLiteral("%1/.lock").arg(::getpid()))));
}

// The program ends with nobody to ask (a stop signal, a logout): the edits
// are kept in a copy, the office is gone within the limit, nothing asks.
TEST_F(RealOffice, EndingWithNobodyToAskKeepsTheEditsInACopyAndLeavesNoOffice)
{
    const QString pipe = QStringLiteral("zembrica_office_%1").arg(::getpid());
    const QString text = QStringLiteral("Edits nobody saved");
    ModalWatcher boxes;
    window_->OpenWordFile();
    WPSMainWindow *word = window_->documentPanel()->wordWindow();
    ASSERT_TRUE(word->hasApplication()) << boxes.texts().join('|').toStdString();
    Automation wordApp(applicationOf(word, &IKRpcClient::getWpsApplication).get());
    officeCall(wordApp.at({{"get_Selection", {}}}).get(), "TypeText", {KVariant::text(text)});
    // The rest of the test depends on this: the copy is expected because the document has unsaved
    // edits.
    ASSERT_FALSE(Automation::value(wordApp.at({{"get_ActiveDocument", {}}}).get(), "get_Saved").toBool());
    ASSERT_EQ(officeProcesses(pipe), 1);

    // A folder of its own, so that whatever lies in it afterwards was put there by endOffice().
    QTemporaryDir kept;
    const auto limit = 8s;
    QElapsedTimer ending;
    ending.start();
    endOffice(kept.path(), limit);
    EXPECT_LT(ending.elapsed(), std::chrono::milliseconds(limit).count());
    // Checked without waiting: by the time endOffice() returns, the office has to be gone.
    EXPECT_EQ(officeProcesses(pipe), 0);

    const QFileInfoList copies = QDir(kept.path()).entryInfoList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // A .fodt file is one uncompressed XML document, which is why the typed text can be searched
    // for in its raw bytes below.
    EXPECT_TRUE(copies.first().fileName().endsWith(QStringLiteral(".fodt"))) << copies.first().fileName().toStdString();
    QFile copy(copies.first().filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains(text.toUtf8()));

    // The windows let go of the office that has gone, without a word.
    window_->shutdown();
    window_.reset();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}

// Each copy of the program has its own profile: folders of copies that have
// ended are taken over (the first) or removed, another running copy's stays,
// and one that an office still runs in is never used: the office starts in
// a folder of its own, on a pipe of its own.
TEST_F(RealOffice, EachCopyHasAProfileOfItsOwnAndLeftOnesAreTakenOverOrRemoved)
{
    qint64 ended = 0;
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        ASSERT_TRUE(gone.waitForFinished(10000));
        ended = gone.processId() ? gone.processId() : 0;
    }
    // Runs a shell that blocks reading its input, so it lives until the test closes that input.
    QProcess foreignOffice; // stands for an office left running by an ended copy
    const QDir profiles(profile_.path());
    const QString own = QString::number(::getpid());
    // Each row is a folder made before the office starts and whether it is still there under that
    // name afterwards. A folder that is taken over counts as gone, because it gets a new name.
    const struct {
        QString name;
        bool stays;
    } left[] = {
        {QString::number(ended), false},
        {QStringLiteral("%1-1").arg(ended), false},
        {QString::number(::getppid()), true}, // a running process's
        {QStringLiteral("notes"), true},      // not a copy's
        {own, true},                          // the foreign office runs in it
    };
    for (const auto &folder : left) {
        ASSERT_TRUE(profiles.mkpath(folder.name + QStringLiteral("/user")));
        // An empty file whose presence is all that matters: finding it in the new profile shows
        // that an old folder was taken over and not a fresh one made.
        QFile marker(profiles.filePath(folder.name + QStringLiteral("/user/left")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    // Its command line names the profile, as an office's does.
    foreignOffice.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("read line"),
                                               QStringLiteral("-env:UserInstallation=")
                                                   + QUrl::fromLocalFile(profiles.filePath(own)).toString()});
    // Has to be running before the office is opened, or this copy's own folder would look unused.
    // The shell does not run the extra argument, but it shows in the process's command line.
    ASSERT_TRUE(foreignOffice.waitForStarted());

    ModalWatcher boxes;
    window_->OpenWordFile();
    ASSERT_TRUE(window_->documentPanel()->wordWindow()->hasApplication()) << boxes.texts().join('|').toStdString();
    // With process id 4242 the folder 4242 is occupied, so 4242-1 is expected for the profile and
    // in the pipe's name.
    const QString ours = own + QStringLiteral("-1");
    EXPECT_EQ(officeProcesses(QStringLiteral("zembrica_office_") + ours), 1);
    EXPECT_EQ(officeProcesses(QUrl::fromLocalFile(profiles.filePath(ours)).toString()), 1);
    EXPECT_TRUE(QFileInfo::exists(profiles.filePath(ours + QStringLiteral("/user/left")))) << "not taken over";
    for (const auto &folder : left)
        EXPECT_EQ(profiles.exists(folder.name), folder.stays) << folder.name.toStdString();

    window_->shutdown();
    window_.reset();
    EXPECT_TRUE(waitFor([&] { return officeProcesses(QStringLiteral("zembrica_office_") + ours) == 0; }, 20s));
    // The end of its input lets the shell's read return, and the shell exits.
    foreignOffice.closeWriteChannel();
    EXPECT_TRUE(foreignOffice.waitForFinished(10000));
}

// A file opened from the office's own open command, which loads it into a
// new window: it lands in the page's frame, and no window of the office
// shows outside the meeting window.
TEST_F(RealOffice, AFileOpenedFromTheOfficesOwnCommandLandsInThePage)
{
    const QString pipe = QStringLiteral("zembrica_office_%1").arg(::getpid());
    const QString docx = files_.filePath(QStringLiteral("opened.docx"));
    ASSERT_TRUE(DocxWriter::write(docx, QStringLiteral("Opened from the office")));
    ModalWatcher boxes;
    window_->OpenWordFile();
    ASSERT_TRUE(window_->documentPanel()->wordWindow()->hasApplication()) << boxes.texts().join('|').toStdString();
    // Counted before the helper starts, since the helper has the pipe's name on its command line
    // too.
    ASSERT_EQ(officeProcesses(pipe), 1);

    // Fully encoded, because the helper's answer is compared with it character by character.
    const QString url = QUrl::fromLocalFile(docx).toString(QUrl::FullyEncoded);
    QProcess open;
    // Error messages go to the test's own error output, which leaves only the helper's answer in
    // the standard output read below.
    open.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The target "_blank" asks LibreOffice for a new window, the case in which a document could
    // end up outside the page.
    open.start(QStringLiteral(OFFICE_DISPATCH_PATH), {pipe, QStringLiteral("zembrica-wps"), url, QStringLiteral("_blank")});
    ASSERT_TRUE(open.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return open.state() == QProcess::NotRunning; }, 60s));
    ASSERT_EQ(open.exitCode(), 0);
    EXPECT_EQ(open.readAllStandardOutput().trimmed().toStdString(), url.toStdString())
        << "the page's frame shows another document";
    // Taken after the helper has ended, when the file has been loaded.
    const QStringList outside = officeTopLevelWindows();
    EXPECT_TRUE(outside.isEmpty()) << outside.join('|').toStdString();
    grabScreen().save(QStringLiteral("office_libreoffice_opened.png"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    window_->shutdown();
    window_.reset();
    EXPECT_TRUE(waitFor([&] { return officeProcesses(pipe) == 0; }, 20s));
}

} // namespace

// Two copies of the program run side by side, each with an office of its
// own: the first copy's end leaves the second's office running, and the
// second ends its own.
TEST_F(RealOffice, ASecondCopysOfficeOutlivesTheFirstCopysEnd)
{
    // Both copies are given this folder. This one types nothing, so the single file expected at
    // the end must be the other's.
    QTemporaryDir kept;
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QStringLiteral(OFFICE_COPY_PATH),
               {QStringLiteral(BRIDGE_FOLDER), profile_.path(), kept.path()});
    ASSERT_TRUE(copy.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(waitFor(
        [&] {
            // The output is added up because it may come in pieces, "rea" and then "dy". The wait
            // also ends when the other copy does, so an early exit is reported at once and not
            // after two minutes.
            said += copy.readAllStandardOutput();
            return said.contains("ready") || copy.state() == QProcess::NotRunning;
        },
        120s));
    ASSERT_TRUE(said.contains("ready")) << "the other copy ended with " << copy.exitCode();
    // Built while the other copy runs, as QProcess gives 0 for a process that has ended. The name
    // is needed once more after its end.
    const QString theirs = QStringLiteral("zembrica_office_%1").arg(copy.processId());
    const QString ours = QStringLiteral("zembrica_office_%1").arg(::getpid());
    EXPECT_EQ(officeProcesses(theirs), 1);

    ModalWatcher boxes;
    window_->OpenWordFile();
    ASSERT_TRUE(window_->documentPanel()->wordWindow()->hasApplication()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(officeProcesses(ours), 1);
    EXPECT_EQ(officeProcesses(theirs), 1);

    // This copy ends.
    endOffice(kept.path(), 8s);
    window_->shutdown();
    window_.reset();
    // Together with the next check this is the point of the test: this copy's office is gone while
    // the other's still runs.
    EXPECT_EQ(officeProcesses(ours), 0);
    EXPECT_EQ(officeProcesses(theirs), 1) << "the other copy's office went with this one's";

    // The closed input is what tells the other copy to end.
    copy.closeWriteChannel();
    ASSERT_TRUE(copy.waitForFinished(30000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    // The other copy has exited by now, so its office must already be gone; no time is allowed for
    // it.
    EXPECT_EQ(officeProcesses(theirs), 0);
    // Its end came after its event loop's, as the program's does: the line
    // it typed was kept all the same.
    const QFileInfoList copies = QDir(kept.path()).entryInfoList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copied(copies.first().filePath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copied.readAll().contains("Typed in the other copy"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
}
