#pragma once

#include <QString>

#include <functional>

class QAction;
class QMenu;
class SpeechRecognizerWrapper;

// The meeting window's live speech captions: the checkable "实时语音转文字"
// entry (only when the speech model was found), the caption client made at
// the first switching on and paused or resumed after that, and its
// sentences, which become notices. The session's mixing thread feeds the
// client the room's sound once it is handed over.
//
// Threads: GUI thread; the client's loading notices come from its loading
// thread through the notice function, its sentences are queued to the GUI
// thread. The window owns it and releases the client in its shutdown.
class LiveCaptions
{
public:
    struct Hooks {
        // A line in the meeting's notices (any thread).
        std::function<void(const QString &)> notice;
        // Hands the client to the mixing thread; nullptr takes it back (the
        // call waits until the thread no longer uses it).
        std::function<void(SpeechRecognizerWrapper *)> feedClient;
    };

    explicit LiveCaptions(Hooks hooks);
    ~LiveCaptions();
    LiveCaptions(const LiveCaptions &) = delete;
    LiveCaptions &operator=(const LiveCaptions &) = delete;

    // Whether the speech model file is in the program's folder.
    static bool hasModelFile();
    // The menu entry, when the model is there.
    void addMenuEntry(QMenu &menu);
    // The entry's command: the captions follow its check mark.
    void followEntry();
    // A recognised sentence: a notice.
    void showSentence(const QString &text);
    // The mixing thread lets go of the client, then it is freed.
    void release();

    SpeechRecognizerWrapper *client() const { return client_; }

private:
    void startClient();

    const Hooks hooks_;
    QAction *entry_ = nullptr;
    bool on_ = false;
    SpeechRecognizerWrapper *client_ = nullptr;
};
