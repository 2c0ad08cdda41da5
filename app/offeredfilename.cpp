#include "offeredfilename.h"

#include <QRegularExpression>

#include <algorithm>

namespace OfferedFileName {

QString baseName(const QString &offered)
{
    const int separator = std::max(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\')));
    QString name = offered.mid(separator + 1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1F\\x7F-\\x9F]")));
    // Leading dots (and blanks before them) would make it hidden or "..".
    int start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    return name.mid(start).trimmed();
}

} // namespace OfferedFileName
