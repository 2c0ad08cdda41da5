/*
 * Turns each mouse release into a signal carrying the label itself.
 */
#include "clickedlabel.h"

ClickedLabel::ClickedLabel(QWidget *parent)
    : QLabel(parent)
{
    setText(QString());
}

void ClickedLabel::mouseReleaseEvent(QMouseEvent *)
{
    emit released(this);
}
