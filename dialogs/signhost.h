#pragma once

#include <functional>
#include <string>

// What the sign-in pages need of the meeting window, which runs the
// sign-in: its settings, which the pages read and write directly, and its
// operations. The running flag, the record and its changed flag are the
// session's records (zembrica->records().sign()). The window outlives the
// pages that hold this.
struct SignHost {
    int &duration;        // 60, 300, 900, or -1 without limit
    int &automatic;       // 1: everybody present at the start is signed in
    int &elapsed;         // seconds counted by the window
    std::string &content; // GBK content of the last sign-in started with content
    std::function<void()> startSign;    // empties and begins the record
    std::function<void()> startCounter; // the window's one-second count
    std::function<void()> closeSign;    // ends it: record sent, "签到结束 "
};
