#pragma once

// The System V shared-memory segments a process made that still exist, as
// the kernel lists them (/proc/sysvipc/shm: key shmid perms size cpid lpid
// nattch ...): a segment goes once it is marked for removal and nobody has
// it attached.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct SharedSegment {
    int id = 0;
    int attachments = 0;
};

inline std::vector<SharedSegment> sharedSegmentsMadeBy(long long pid)
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line); // the heading
    std::vector<SharedSegment> segments;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0, id = 0, size = 0, creator = 0, lastUser = 0, attachments = 0;
        std::string perms;
        if (fields >> key >> id >> perms >> size >> creator >> lastUser >> attachments && creator == pid)
            segments.push_back({static_cast<int>(id), static_cast<int>(attachments)});
    }
    return segments;
}
