#include "loprocess.h"

#include "locommon.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include <unistd.h>

#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

using namespace css;
using css::uno::Reference;

namespace {

// How long the office gets to start and open its pipe, and to end.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr int kEndLimitMs = 15000;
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

} // namespace

LoProcess &LoProcess::instance()
{
    static LoProcess *process = new LoProcess; // ended by the post routine, never deleted
    return *process;
}

LoProcess::LoProcess()
{
    pipeName_ = QStringLiteral("zembrica_office_%1").arg(::getpid());
    profileFolder_ = QDir::temp().filePath(QStringLiteral("zembrica-office-profile"));
    // At the end of the program the office ends with it.
    qAddPostRoutine([] { LoProcess::instance().shutdown(); });
}

void LoProcess::setProfileFolder(const QString &folder) { profileFolder_ = folder; }

bool LoProcess::running() const { return process_ && !processEnded_; }

void LoProcess::runWaiting(const std::function<void()> &job)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        job();
        return;
    }
    QEventLoop loop;
    std::thread worker([&] {
        job();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join(); // the job has ended: the join returns at once
}

bool LoProcess::start()
{
    forget();
    QDir().mkpath(profileFolder_);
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

void LoProcess::shutdown()
{
    if (!process_)
        return;
    if (!processEnded_ && desktop_.is()) {
        const Reference<frame::XDesktop2> desktop = desktop_;
        runWaiting([desktop] {
            try {
                desktop->terminate();
            } catch (const uno::Exception &) {
                // The bridge goes away with the process.
            }
        });
    }
    forget();
    if (!processEnded_) {
        const bool inLoop = QCoreApplication::instance() && !QCoreApplication::closingDown();
        if (inLoop) {
            QEventLoop loop;
            QObject::connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                             &QEventLoop::quit);
            QTimer::singleShot(kEndLimitMs, &loop, &QEventLoop::quit);
            if (!processEnded_)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            process_->waitForFinished(kEndLimitMs);
        }
    }
    if (process_->state() != QProcess::NotRunning) {
        qWarning() << "LibreOffice did not end by itself: it is stopped";
        process_->kill();
        process_->waitForFinished(5000);
    }
    processEnded_ = true;
    delete process_;
    process_ = nullptr;
}
