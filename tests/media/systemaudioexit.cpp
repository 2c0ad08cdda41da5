// Test programs that open the system's audio devices end the way the
// program does (SystemAudioDevices::exitProcess): once every test has run
// and been reported, without the sound system's exit teardown.
#include "audiodevices.h"

#include <gtest/gtest.h>

namespace {

class LeaveWithoutSoundSystemTeardown : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override
    {
        SystemAudioDevices::exitProcess(unitTest.Passed() ? 0 : 1);
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeaveWithoutSoundSystemTeardown);
    return true;
}();

} // namespace
