#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class QStatusBar;

// The meeting window's status bar: who the user is, the room mode, the
// connection, the six transfer rates of the last second and the video loss,
// each a label with a name. How each label gives way on a bar narrower than
// all of them need is its row in kFields (data, not code): the first ones
// keep their whole text, the counters share what is left and the last ones
// are left out when no whole figure fits. The labels exist from the
// window's first step, before anything that writes to them.
//
// Threads: GUI thread only.
class MeetingStatusBar : public QObject
{
public:
    // In the bar's order, left to right.
    enum class Field {
        User,
        RoomMode,
        Connection,
        AudioSend,
        AudioReceive,
        VideoSend,
        VideoReceive,
        ScreenSend,
        ScreenReceive,
        Loss,
    };
    static constexpr int kFieldCount = 10;

    enum class Fit {
        // Keeps its whole text (the widest of `texts`, or its current
        // text when it has none).
        WholeText,
        // Shares what the whole texts leave with the other counters; left
        // out when no whole figure fits any more.
        Counter,
    };

    struct FieldRule {
        Field field;
        int width;         // on a bar wide enough for every label
        Fit fit;
        const char *texts[2]; // WholeText: the texts it can show
        const char *prefix;   // rates: the text before the figure
    };
    static const std::array<FieldRule, kFieldCount> kFields;

    // Adds the labels to bar and fits them to that width; follows the bar's
    // own width from then on.
    MeetingStatusBar(QStatusBar &bar, int width);

    QLabel *label(Field field) const { return labels_[static_cast<std::size_t>(field)]; }
    // The labels in the bar's order, left to right.
    const std::array<QLabel *, kFieldCount> &labels() const { return labels_; }

    // "用户：" name "(主席)" or "(观众)".
    void setUser(const QString &name, bool chairman);
    void setRoomMode(bool chairmanControl);
    // One of the six rates: one second's bytes.
    void setRate(Field field, std::int64_t bytes);
    void setLoss(std::int64_t receivedFrames, std::int64_t lostFrames);

    // The room mode ("主席控制模式" or "自由模式"), a rate's and the loss's texts.
    static QString roomModeText(bool chairmanControl);
    static QString rateText(const QString &prefix, std::int64_t bytes);
    static QString lossText(std::int64_t receivedFrames, std::int64_t lostFrames);

    // The labels' widths for a bar of that width.
    void fit(int barWidth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStatusBar &bar_;
    std::array<QLabel *, kFieldCount> labels_{};
};
