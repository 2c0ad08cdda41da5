#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers the message boxes a widget under test opens: records each box's
// text and presses the button whose text is given (the first button when
// none is given), so that modal boxes never hang a test.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ModalWatcher(QString buttonText = QString(), QObject *parent = nullptr);

    QStringList texts() const { return texts_; }
    QStringList titles() const { return titles_; }
    // Each box's informative text (empty when it has none).
    QStringList details() const { return details_; }
    void setButtonText(const QString &text) { buttonText_ = text; }

private:
    void poll();

    QTimer timer_;
    QString buttonText_;
    QStringList texts_;
    QStringList titles_;
    QStringList details_;
};
