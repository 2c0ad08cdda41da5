// Ends as the program does: the system's speech output and microphone are
// opened, played and captured for a moment, closed, and main returns, so
// that the sound system's exit teardown runs. Exit code 0 when both devices
// were used, 2 when there are none; a teardown fault ends it by a signal.
#include "audiobuffer.h"
#include "audiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "fakeaudiosession.h"

#include <QCoreApplication>

#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    SystemAudioDevices devices;
    if (!devices.hasOutput() || !devices.hasInput())
        return 2;
    FakeAudioSession session;
    auidoinput microphone(devices, session);
    audiooutput speaker(devices);
    speaker.initializeAudio();
    if (microphone.initializeAudio() != 1 || !speaker.isOpen())
        return 1;
    const std::vector<std::int16_t> frame(AudioFormat::kFrameSamples, 1000);
    for (int i = 0; i < 3; ++i)
        speaker.writeFrame(reinterpret_cast<const char *>(frame.data()), AudioFormat::kFrameBytes);
    return 0;
}
