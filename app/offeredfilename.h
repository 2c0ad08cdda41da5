#pragma once

#include <QString>

// A file name that came from the server or another participant, made safe
// to propose in a save dialog: only its base name (nothing up to the last
// '/' or '\'), without control characters and without leading dots (so
// neither ".." nor a hidden file). It is never used as a path. Empty when
// nothing is left.
namespace OfferedFileName {

QString baseName(const QString &offered);

} // namespace OfferedFileName
