#pragma once

// The local time as text, safe from any thread. Qt 5.15's QDateTime and
// QTime formatting gave an empty text now and then when two threads
// formatted their first times at once (the receive thread and the GUI thread
// stamping chat lines); the C library's re-entrant conversion has no such
// first use.

#include <cstddef>
#include <ctime>
#include <string>

namespace LocalTimeText {

inline constexpr char kDateTime[] = "%Y-%m-%d %H:%M:%S";
inline constexpr char kTime[] = "%H:%M:%S";

// The time now in a strftime format.
inline std::string now(const char *format)
{
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return std::string();
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

} // namespace LocalTimeText
