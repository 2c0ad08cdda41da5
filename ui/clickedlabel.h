#pragma once

// A stream icon of the user list: a label that reports every mouse release
// on it. It remembers the user it was made for, so that a click acts only
// while that user still stands in the row it names (the list may have
// changed since it was built). GUI thread only.

#include <QByteArray>
#include <QLabel>

class ClickedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickedLabel(QWidget *parent = nullptr);

    // The user of the row (GBK), as the list held it when the icon was made.
    QByteArray userName;

signals:
    void released(ClickedLabel *label);

protected:
    // Any button; the event is not passed on.
    void mouseReleaseEvent(QMouseEvent *event) override;
};
