// A load asked of a frame of a running office as the office's own File >
// Open asks it: through the frame's dispatch provider, with a target of a
// new window. It connects to the office on its pipe, dispatches the URL to
// the frame named, and prints the URL of the document the frame then shows
// (once it is the one asked for, or after 30 s).
//
//   office_dispatch <pipe> <frame name> <document URL> <target>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/FrameSearchFlag.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace css;
using css::uno::Reference;

namespace {

rtl::OUString argument(const char *text) { return rtl::OUString::fromUtf8(text); }

rtl::OUString shownUrl(const Reference<frame::XFrame> &frame)
{
    const Reference<frame::XController> controller = frame->getController();
    const Reference<frame::XModel> model = controller.is() ? controller->getModel() : nullptr;
    return model.is() ? model->getURL() : rtl::OUString();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5)
        return 2;
    try {
        rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" LO_PROGRAM_DIR "/fundamentalrc");
        const Reference<uno::XComponentContext> local =
            cppu::defaultBootstrap_InitialComponentContext("file://" LO_PROGRAM_DIR "/unorc");
        const Reference<uno::XComponentContext> office(
            bridge::UnoUrlResolver::create(local)->resolve("uno:pipe,name=" + argument(argv[1])
                                                           + ";urp;StarOffice.ComponentContext"),
            uno::UNO_QUERY_THROW);
        const Reference<frame::XFrame> page =
            frame::Desktop::create(office)->findFrame(argument(argv[2]), frame::FrameSearchFlag::CHILDREN);
        if (!page.is())
            return 3;
        util::URL url;
        url.Complete = argument(argv[3]);
        util::URLTransformer::create(office)->parseStrict(url);
        const Reference<frame::XDispatch> dispatch =
            Reference<frame::XDispatchProvider>(page, uno::UNO_QUERY_THROW)->queryDispatch(url, argument(argv[4]), 0);
        if (!dispatch.is())
            return 4;
        dispatch->dispatch(url, {});
        // The load runs on in the office after the call returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shownUrl(page) != url.Complete && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::printf("%s\n", shownUrl(page).toUtf8().getStr());
        std::fflush(stdout);
    } catch (const uno::Exception &error) {
        std::fprintf(stderr, "office_dispatch: %s\n", error.Message.toUtf8().getStr());
        return 5;
    }
    return 0;
}
