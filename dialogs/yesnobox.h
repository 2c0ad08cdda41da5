#pragma once

#include <QString>

class QWidget;

// The meeting dialogs' questions: a box titled "提示" (unless another title
// is given) with a yes and a no button of the given texts, waited for in
// its own event loop. True when the yes button was pressed.
namespace YesNoBox {

bool ask(const QString &text, const QString &yesText, const QString &noText,
         const QString &title = QStringLiteral("提示"), QWidget *parent = nullptr);

} // namespace YesNoBox
