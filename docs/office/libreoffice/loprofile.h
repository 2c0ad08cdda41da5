#pragma once

// The office's user profile of this copy of the program: a folder of its
// own under the user's profiles folder, named after the process, so that
// two copies never share an office (the office hands a start in a profile
// that is in use over to the office running in it). A folder left by a
// copy that has ended is taken over (the office's settings live on) or,
// when more are left, removed; a folder that an office still runs in (one
// left running by a crashed copy) is never touched.

#include <QString>

namespace LoProfile {

// This copy's folder under base, made when missing.
QString claim(const QString &base);

// Whether an office process runs in the profile folder.
bool inUse(const QString &folder);

} // namespace LoProfile
