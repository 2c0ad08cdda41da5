// Every test of a binary that links the session core gets a session of its
// own: built before the test's fixture, freed after it, so no test sees what
// an earlier one left in the session and several tests can share a process.
// The process-wide settings tests move (the folders, the single-instance
// port) are put back after each test as a fresh process has them.
#include "apppaths.h"
#include "audiodevices.h"
#include "zembrica.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FreshSessionPerTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        session_ = std::make_unique<Zembrica>();
        // A test that does test audio devices chooses the system's itself.
        session_->audioRoom().setAudioDevices(std::make_unique<SilentAudioDevices>());
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        // Qt's own queued calls (an animation's start among them) and the
        // deferred deletions are delivered while the session still stands:
        // dropped, they would leave Qt waiting for them (no animation would
        // run in a later test) and windows alive into the next test.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session_.reset();
        // What the session's end freed with deleteLater goes with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppPaths::setApplicationFolder(QString());
        AppPaths::setDataFolder(QString());
        AppPaths::setDocumentsFolder(QString());
        AppPaths::setOfficeProfileFolder(QString());
        Zembrica::setSingleInstancePort(Zembrica::kSingleInstancePort);
    }

private:
    std::unique_ptr<Zembrica> session_;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSessionPerTest);
    return true;
}();

} // namespace
