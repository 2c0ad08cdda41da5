/*
 * Runs the mixing thread and owns the sound devices it shares with other threads. Three mutexes
 * split the work: one for the thread slot, one for the caption client and one for the outputs, so
 * a slow caption client does not hold up a device swap. Outputs are opened first, then exchanged
 * under the lock, and the old ones are deleted after it is released. Shutdown has an order:
 * request the stop, join the mixing thread, then close the microphone before the outputs.
 */
#include "audioroom.h"

#include "SpeechRecognizerWrapper.h"
#include "audiodevices.h"
#include "audioinput.h"
#include "audiomixer.h"
#include "audiooutput.h"

#include <cstring>
#include <utility>

AudioRoom::AudioRoom(AudioSession &session)
    : session_(session)
{
}

AudioRoom::~AudioRoom()
{
    // The session's shutdown has done both; nothing is left to the sound
    // system's teardown at exit.
    requestMixingStop();
    // Joins only because the stop was requested just above. Destroying a std::thread that is still
    // joinable would terminate the program.
    joinStoppedMixingThread();
    closeAudioDevices();
}

// ---------------------------------------------------------------------------
// Mixing thread

void AudioRoom::startMixingThread(std::function<void()> body)
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    // A thread stays joinable after its body has returned, until it is joined. A finished thread
    // therefore still counts as running here and in isMixingThreadRunning.
    if (thread_.joinable())
        return;
    thread_ = std::thread(std::move(body));
}

bool AudioRoom::isMixingThreadRunning()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    return thread_.joinable();
}

void AudioRoom::joinStoppedMixingThread()
{
    if (!mixingStopRequested())
        return;
    std::lock_guard<std::mutex> lock(threadMutex_);
    // A thread that joins itself would get a std::system_error, hence the comparison of ids.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void AudioRoom::mixPeriod(int ownUserId, AudioMixSinks &sinks)
{
    mixAudioPeriod(speakerRings_, ownUserId, mixBuffer_, sinks);
}

void AudioRoom::clearMix()
{
    // sizeof covers the whole buffer, 960 samples of 2 bytes or 1920 bytes, only because
    // mixBuffer_ is an array member; with a pointer it would be the pointer's size.
    std::memset(mixBuffer_, 0, sizeof(mixBuffer_));
}

// ---------------------------------------------------------------------------
// Captions

void AudioRoom::setCaptionClient(SpeechRecognizerWrapper *client)
{
    std::lock_guard<std::mutex> lock(captionMutex_);
    captionClient_ = client;
}

void AudioRoom::feedCaptions(const std::int16_t *frame)
{
    std::lock_guard<std::mutex> lock(captionMutex_);
    SpeechRecognizerWrapper *client = captionClient_;
    if (client && client->isCaptionsActive())
        client->AddAudioToQueue(frame, AudioFormat::kFrameSamples);
}

// ---------------------------------------------------------------------------
// Devices

void AudioRoom::setAudioDevices(std::unique_ptr<AudioDevices> devices)
{
    devices_ = std::move(devices);
}

AudioDevices &AudioRoom::audioDevices()
{
    // Made on first use, so a test that calls setAudioDevices beforehand never creates the system
    // devices.
    if (!devices_)
        devices_ = std::make_unique<SystemAudioDevices>();
    return *devices_;
}

void AudioRoom::openAudioOutputs()
{
    for (int i = 0; i < 2; ++i) {
        auto output = std::make_unique<audiooutput>(audioDevices());
        output->setEchoCancellerModel(echoCancellers_.aecModel);
        output->initializeAudio();
        installOutput(i, std::move(output));
    }
}

void AudioRoom::installOutput(int index, std::unique_ptr<audiooutput> output)
{
    // Opening and closing wait on the sound server: both happen outside the
    // lock, which the mixing thread and the microphone take every period.
    std::unique_ptr<audiooutput> replaced;
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        // outputs_ holds owning raw pointers. The old one moves into replaced, which is declared
        // outside the inner block and so deletes it after the lock is gone; a slot that was empty
        // yields null and nothing is deleted.
        replaced.reset(std::exchange(outputs_[index], output.release()));
    }
}

bool AudioRoom::openAudioDevices()
{
    openAudioOutputs();
    // The old microphone is gone before the new one is created, and microphone_ is already null
    // while the old one is being destroyed.
    delete std::exchange(microphone_, nullptr);
    microphone_ = new auidoinput(audioDevices(), session_);
    // The object is kept even when this fails, so that deviceErrors can still ask it for the
    // reason.
    return microphone_->initializeAudio() == 1;
}

void AudioRoom::closeMicrophone()
{
    // Its audio thread encodes and sends; it is joined here.
    delete std::exchange(microphone_, nullptr);
}

void AudioRoom::closeAudioDevices()
{
    // Capture first: the microphone's thread writes to the monitor output.
    closeMicrophone();
    std::unique_ptr<audiooutput> closing[kOutputs];
    {
        std::lock_guard<std::mutex> lock(devicesMutex_);
        for (int i = 0; i < kOutputs; ++i)
            closing[i].reset(std::exchange(outputs_[i], nullptr));
    }
}

void AudioRoom::stopDevicesThread()
{
    // Tests devices_ directly instead of calling audioDevices(), which would create the system
    // devices just to stop them.
    if (devices_)
        devices_->audioThread().stop();
}

bool AudioRoom::withOutput(int index, const std::function<void(audiooutput &)> &fn)
{
    std::lock_guard<std::mutex> lock(devicesMutex_);
    audiooutput *output = index >= 0 && index < kOutputs ? outputs_[index] : nullptr;
    if (!output)
        return false;
    // fn runs with devicesMutex_ held, and that mutex is not recursive: fn must not call
    // withOutput or anything that installs or closes outputs, and should be short, since other
    // threads wait for it.
    fn(*output);
    return true;
}

void AudioRoom::openMovieOutput(int sampleRate)
{
    // A new output even when one is open: the movie's audio thread goes on
    // writing to the old one until the new one takes its place.
    auto output = std::make_unique<audiooutput>(audioDevices());
    output->initializeAudio(sampleRate, 2);
    installOutput(2, std::move(output));
}

audiooutput *AudioRoom::output(int index) const
{
    return index >= 0 && index < kOutputs ? outputs_[index] : nullptr;
}

// ---------------------------------------------------------------------------
// What the windows read

int AudioRoom::microphoneLevel() const
{
    return microphone_ && microphone_->audioInfo() ? microphone_->audioInfo()->level.load() : 0;
}

void AudioRoom::clearMicrophoneLevel()
{
    if (microphone_ && microphone_->audioInfo())
        microphone_->audioInfo()->level = 0;
}

int AudioRoom::speakerLevel() const
{
    return outputs_[0] ? outputs_[0]->level.load() : 0;
}

void AudioRoom::clearSpeakerLevel()
{
    if (outputs_[0])
        outputs_[0]->level = 0;
}

void AudioRoom::setMicrophoneMonitor(bool on)
{
    if (microphone_ && microphone_->audioInfo())
        microphone_->audioInfo()->monitor = on;
}

QStringList AudioRoom::deviceErrors() const
{
    // Closed devices add no entry, so a position in the list does not identify a device: with just
    // output 1 open, its text comes first. The movie output is left out.
    QStringList reasons;
    if (microphone_)
        reasons << microphone_->errorText();
    for (int i = 0; i < 2; ++i) {
        if (outputs_[i])
            reasons << outputs_[i]->errorText();
    }
    return reasons;
}
