#include "loprocess.h"

#include "locommon.h"
#include "loprofile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>


#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

using namespace css;
using css::uno::Reference;

namespace {

// How long the office gets to start and open its pipe, to end when a page
// or the program asks it to, and to die once killed.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr std::chrono::milliseconds kEndLimit(5000);
constexpr std::chrono::milliseconds kKillLimit(1000);
// soffice.bin asks to be started again (after it set up a new profile).
constexpr int kRestartExitCode = 81;

// Our side of the pipe: the URE of the installed office, set up once.
Reference<uno::XComponentContext> localContext()
{
    static Reference<uno::XComponentContext> context = [] {
        Reference<uno::XComponentContext> made;
        try {
            rtl::Bootstrap::set("URE_BOOTSTRAP", "vnd.sun.star.pathname:" LO_PROGRAM_DIR "/fundamentalrc");
            made = cppu::defaultBootstrap_InitialComponentContext("file://" LO_PROGRAM_DIR "/unorc");
        } catch (const uno::Exception &error) {
            qWarning().noquote() << "LibreOffice's runtime cannot be set up:" << qs(error.Message);
        }
        return made;
    }();
    return context;
}

// A name for a kept copy of a document: its title without an extension,
// without characters a file name cannot hold.
QString keptName(const Reference<frame::XModel> &model)
{
    QString title;
    const Reference<frame::XTitle> titled(model, uno::UNO_QUERY);
    if (titled.is())
        title = qs(titled->getTitle());
    if (title.isEmpty())
        title = QFileInfo(QUrl(qs(model->getURL())).toLocalFile()).fileName();
    const int dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        title.truncate(dot);
    title.replace(QLatin1Char('/'), QLatin1Char('_'));
    return title.isEmpty() ? QStringLiteral("document") : title;
}

// Stores every changed document as a copy in folder, in the office's own
// format (flat XML, which keeps everything); the document itself stays
// where it was and counts as unchanged afterwards.
void keepChangedDocuments(const Reference<frame::XDesktop2> &desktop, const QString &folder)
{
    static const struct {
        const char *service;
        const char *filter;
        const char *extension;
    } formats[] = {
        {"com.sun.star.text.TextDocument", "OpenDocument Text Flat XML", "fodt"},
        {"com.sun.star.sheet.SpreadsheetDocument", "OpenDocument Spreadsheet Flat XML", "fods"},
        {"com.sun.star.presentation.PresentationDocument", "OpenDocument Presentation Flat XML", "fodp"},
        {"com.sun.star.drawing.DrawingDocument", "OpenDocument Drawing Flat XML", "fodg"},
    };
    const Reference<container::XIndexAccess> frames(desktop->getFrames(), uno::UNO_QUERY);
    const sal_Int32 count = frames.is() ? frames->getCount() : 0;
    for (sal_Int32 i = 0; i < count; ++i) {
        try {
            const Reference<frame::XFrame> frame(frames->getByIndex(i), uno::UNO_QUERY);
            const Reference<frame::XController> controller = frame.is() ? frame->getController() : nullptr;
            const Reference<frame::XModel> model = controller.is() ? controller->getModel() : nullptr;
            const Reference<util::XModifiable> modifiable(model, uno::UNO_QUERY);
            const Reference<lang::XServiceInfo> service(model, uno::UNO_QUERY);
            if (!modifiable.is() || !modifiable->isModified() || !service.is())
                continue;
            for (const auto &format : formats) {
                if (!service->supportsService(rtl::OUString::createFromAscii(format.service)))
                    continue;
                QDir().mkpath(folder);
                const QString stem = QDir(folder).filePath(
                    keptName(model) + QLatin1Char('-')
                    + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
                QString path = stem + QLatin1Char('.') + QLatin1String(format.extension);
                for (int n = 2; QFileInfo::exists(path); ++n)
                    path = QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(QLatin1String(format.extension));
                Reference<frame::XStorable>(model, uno::UNO_QUERY_THROW)
                    ->storeToURL(fileUrl(path),
                                 sequenceOf({property("FilterName",
                                                      uno::Any(rtl::OUString::createFromAscii(format.filter)))}));
                modifiable->setModified(false);
                qWarning().noquote() << "office: the unsaved document" << keptName(model) << "was kept as" << path;
                break;
            }
        } catch (const uno::Exception &error) {
            qWarning().noquote() << "office: an unsaved document could not be kept:" << qs(error.Message);
        }
    }
}

} // namespace

LoProcess &LoProcess::instance()
{
    static LoProcess *process = new LoProcess; // ended by the post routine, never deleted
    return *process;
}

LoProcess::LoProcess()
{
    profilesFolder_ = QDir::temp().filePath(QStringLiteral("zembrica-office-profiles"));
    // At the end of the program the office ends with it.
    qAddPostRoutine([] { LoProcess::instance().shutdown(); });
}

void LoProcess::setProfilesFolder(const QString &folder)
{
    profilesFolder_ = folder;
    profileFolder_.clear();
}

bool LoProcess::running() const { return process_ && !processEnded_; }

namespace {

// Whether the calling thread can wait in the application's event loop.
bool canWaitInEvents()
{
    return QCoreApplication::instance() && !QCoreApplication::closingDown()
           && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Waits until over() holds, handling events but user input meanwhile. Not
// through QEventLoop::exec: once the application's loop was told to exit
// (the program is ending), a new loop would return at once.
void waitInEvents(const std::function<bool()> &over)
{
    QTimer poll; // wakes the wait below to look again
    poll.start(10);
    while (!over())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace

void LoProcess::runWaiting(const std::function<void()> &job)
{
    if (!canWaitInEvents()) {
        job();
        return;
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        job();
        done = true;
    });
    waitInEvents([&] { return bool(done); });
    worker.join(); // the job has ended: the join returns at once
}

bool LoProcess::runWaitingAtMost(std::function<void()> job, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([job = std::move(job), done] {
        job();
        *done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto over = [&] { return *done || std::chrono::steady_clock::now() >= deadline; };
    if (canWaitInEvents()) {
        waitInEvents(over);
    } else {
        while (!over())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (*done) {
        worker.join();
        return true;
    }
    worker.detach();
    return false;
}

bool LoProcess::start()
{
    forget();
    // This copy's profile, and a pipe named after it: an office left
    // running by an ended copy never answers for ours.
    if (profileFolder_.isEmpty() || LoProfile::inUse(profileFolder_))
        profileFolder_ = LoProfile::claim(profilesFolder_);
    pipeName_ = QStringLiteral("zembrica_office_") + QFileInfo(profileFolder_).fileName();
    const QString accept = QStringLiteral("pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipeName_);
    const QStringList arguments{QStringLiteral("--accept=") + accept,
                                QStringLiteral("--norestore"),
                                QStringLiteral("--nologo"),
                                QStringLiteral("--nodefault"),
                                QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder_).toString()};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Windows of the X11 plug-in can be made inside a window of ours.
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gen"));

    const auto launch = [&] {
        delete process_;
        process_ = new QProcess;
        process_->setProcessEnvironment(environment);
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        QObject::connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                         [this] { processEnded_ = true; });
        processEnded_ = false;
        process_->start(QStringLiteral(LO_PROGRAM_DIR "/soffice.bin"), arguments);
        if (!process_->waitForStarted(10000)) {
            qWarning().noquote() << "LibreOffice does not start:" << process_->errorString();
            processEnded_ = true;
            return false;
        }
        return true;
    };
    if (!launch())
        return false;

    const Reference<uno::XComponentContext> local = localContext();
    if (!local.is())
        return false;
    const rtl::OUString url = ou(QStringLiteral("uno:%1;urp;StarOffice.ComponentContext").arg(
        QStringLiteral("pipe,name=") + pipeName_));
    bool restarted = false;
    for (;;) {
        Reference<uno::XComponentContext> reached;
        runWaiting([&] {
            const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
            Reference<bridge::XUnoUrlResolver> resolver;
            try {
                resolver = bridge::UnoUrlResolver::create(local);
            } catch (const uno::Exception &) {
                return;
            }
            while (!processEnded_ && std::chrono::steady_clock::now() < deadline) {
                try {
                    reached.set(resolver->resolve(url), uno::UNO_QUERY);
                    return;
                } catch (const connection::NoConnectException &) {
                    // Not listening yet.
                } catch (const uno::Exception &) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        if (reached.is()) {
            context_ = reached;
            break;
        }
        // Its first start in a new profile ends with a request to start again.
        if (processEnded_ && process_->exitCode() == kRestartExitCode && !restarted) {
            restarted = true;
            if (!launch())
                return false;
            continue;
        }
        qWarning().noquote() << "LibreOffice cannot be reached on its pipe" << pipeName_;
        shutdown();
        return false;
    }
    try {
        desktop_ = frame::Desktop::create(context_);
        // No tips, and documents kept in the format they came in without asking.
        setOfficeSetting(context_, "/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", uno::Any(false));
        setOfficeSetting(context_, "/org.openoffice.Office.Common/Save/Document", "WarnAlienFormat", uno::Any(false));
    } catch (const uno::Exception &error) {
        qWarning().noquote() << "LibreOffice is not usable:" << qs(error.Message);
        shutdown();
        return false;
    }
    return true;
}

Reference<uno::XComponentContext> LoProcess::context()
{
    if (context_.is() && !processEnded_)
        return context_;
    if (!start())
        return nullptr;
    return context_;
}

Reference<frame::XDesktop2> LoProcess::desktop()
{
    if (!context().is())
        return nullptr;
    return desktop_;
}

void LoProcess::frameOpened() { ++frames_; }

void LoProcess::frameClosed()
{
    if (frames_ > 0 && --frames_ == 0)
        shutdown();
}

void LoProcess::forget()
{
    context_.clear();
    desktop_.clear();
    frames_ = 0;
}

void LoProcess::shutdown() { end(QString(), kEndLimit); }

void LoProcess::endUnattended(const QString &keptFolder, std::chrono::milliseconds limit)
{
    end(keptFolder, limit);
}

bool LoProcess::closeDocuments()
{
    if (!running() || !desktop_.is())
        return true;
    const Reference<frame::XDesktop2> desktop = desktop_;
    bool kept = false;
    runWaiting([&] {
        std::vector<Reference<frame::XController>> asked;
        try {
            const Reference<container::XIndexAccess> frames(desktop->getFrames(), uno::UNO_QUERY_THROW);
            for (sal_Int32 i = 0; i < frames->getCount() && !kept; ++i) {
                const Reference<frame::XFrame> frame(frames->getByIndex(i), uno::UNO_QUERY);
                const Reference<frame::XController> controller = frame.is() ? frame->getController() : nullptr;
                if (!controller.is())
                    continue;
                // The office asks whether to save a changed document.
                if (controller->suspend(true))
                    asked.push_back(controller);
                else
                    kept = true;
            }
            for (const Reference<frame::XController> &controller : asked) {
                if (kept) {
                    controller->suspend(false);
                    continue;
                }
                // Still changed: the user let its changes go.
                const Reference<util::XModifiable> modifiable(controller->getModel(), uno::UNO_QUERY);
                if (modifiable.is() && modifiable->isModified())
                    modifiable->setModified(false);
            }
        } catch (const uno::Exception &) {
            // The office has gone: nothing is left to ask about.
        }
    });
    if (kept)
        return false;
    shutdown();
    return true;
}

void LoProcess::end(const QString &keptFolder, std::chrono::milliseconds limit)
{
    if (!process_)
        return;
    // The office's own end gets the limit but the time a kill takes.
    const auto deadline = std::chrono::steady_clock::now() + std::max(limit - kKillLimit, limit / 2);
    const auto left = [&deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    if (!processEnded_ && desktop_.is()) {
        const Reference<frame::XDesktop2> desktop = desktop_;
        runWaitingAtMost(
            [desktop, keptFolder] {
                try {
                    if (!keptFolder.isEmpty())
                        keepChangedDocuments(desktop, keptFolder);
                    desktop->terminate();
                } catch (const uno::Exception &) {
                    // The bridge goes away with the process.
                }
            },
            left());
    }
    forget();
    if (!processEnded_) {
        if (canWaitInEvents())
            waitInEvents([&] { return processEnded_ || left().count() == 0; });
        else
            process_->waitForFinished(static_cast<int>(left().count()));
    }
    if (process_->state() != QProcess::NotRunning) {
        qWarning() << "LibreOffice did not end by itself: it is stopped";
        process_->kill();
        process_->waitForFinished(static_cast<int>(kKillLimit.count()));
    }
    processEnded_ = true;
    delete process_;
    process_ = nullptr;
}
