// Embedding a program's window: a real X window made by this test stands in
// for the office program's, on an X server of the test's own. The window
// container takes it into the word-processor page, and a second start puts
// a new container in place of the old one. A picture of the page is written
// into the test's working folder. Skipped where Xvfb is not installed.
#include "modalwatcher.h"
#include "privatexserver.h"
#include "scriptedoffice.h"
#include "waitfor.h"
#include "wpsmainwindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

const PrivateXServer xserver({"1366x768x24"});

// The program's stand-in: a top-level window of another X client.
class ForeignWindow
{
public:
    explicit ForeignWindow(const std::string &display) : display_(XOpenDisplay(display.c_str()))
    {
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 400, 300, 0, 0, 0x2f6fb5);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~ForeignWindow()
    {
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    bool valid() const { return display_ && window_; }
    Window id() const { return window_; }
    // Whether the window has left the root for a window of ours.
    bool isEmbedded() const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window_, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        return parent != root;
    }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
};

TEST(OfficeEmbedding, TheProgramsWindowFillsThePageAndAReopenReplacesItsContainer)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    ForeignWindow program(xserver.display());
    ASSERT_TRUE(program.valid());
    ScriptedOffice office;
    setOfficeBackend(office.backend());
    office.setEmbedWindow("wps", program.id());

    WPSMainWindow window;
    window.resize(800, 600);
    window.show();
    window.initApp();
    QPointer<QWidget> first = window.container()->windowContainer();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(waitFor([&] { return program.isEmbedded(); }));
    EXPECT_EQ(window.container()->layout()->indexOf(first), 0);

    window.closeApp();
    EXPECT_EQ(window.container()->windowContainer(), first.data()); // kept until the next embedding
    window.initApp();
    QWidget *second = window.container()->windowContainer();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first.isNull()); // deleted
    auto *layout = static_cast<QHBoxLayout *>(window.container()->layout());
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(layout->stretch(layout->indexOf(second)), 140);
    EXPECT_TRUE(waitFor([&] { return program.isEmbedded() && second->isVisible(); }));

    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 800, 600);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral("office_embedded.png")));
    setOfficeBackend(OfficeBackend::absent());
}

} // namespace
