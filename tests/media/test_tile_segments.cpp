// A program killed with SIGKILL while a tile makes its shared-memory image
// leaves no segment on the system, even at the worst moment: the segment
// made and attached, the X server not yet past attaching it (held still by
// a grab of an X server of the test's own).
#include "privatexserver.h"
#include "sharedsegments.h"
#include "waitfor.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <signal.h>
#include <sys/shm.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const PrivateXServer xserver({"640x480x24"});

// The process's state letter in /proc/PID/stat ('S': asleep, waiting).
char processState(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = all.rfind(')');
    return end != std::string::npos && end + 2 < all.size() ? all[end + 2] : '?';
}

// While it lasts the X server serves this connection only.
class ServerGrab
{
public:
    ServerGrab() : xcb_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(xcb_))
            return;
        xcb_grab_server(xcb_);
        roundTrip();
        held_ = true;
    }
    ~ServerGrab() { release(); xcb_disconnect(xcb_); }
    bool held() const { return held_; }
    void release()
    {
        if (!held_)
            return;
        held_ = false;
        xcb_ungrab_server(xcb_);
        roundTrip();
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr)); }
    xcb_connection_t *xcb_;
    bool held_ = false;
};

TEST(TileSegments, AProgramKilledWhileItsTileAttachesLeavesNoSegment)
{
    ASSERT_TRUE(xserver.running()) << "Xvfb did not start";
    QProcess probe;
    probe.start(QStringLiteral(TILE_SEGMENT_PROBE_PATH), QStringList());
    ASSERT_TRUE(probe.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return probe.canReadLine() || (probe.waitForReadyRead(50) && probe.canReadLine()); }));
    ASSERT_EQ(probe.readLine().trimmed().toStdString(), "bound");
    const qint64 pid = probe.processId();

    ServerGrab grab;
    ASSERT_TRUE(grab.held());
    probe.write("draw\n");
    ASSERT_TRUE(probe.waitForBytesWritten());
    // Its segment made and attached, it waits for the server's answer.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<SharedSegment> made = sharedSegmentsMadeBy(pid);
        return !made.empty() && made.front().attachments > 0 && processState(pid) == 'S';
    })) << "the probe made no segment";
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(probe.waitForFinished());
    grab.release();

    const bool allGone = waitFor([&] { return sharedSegmentsMadeBy(pid).empty(); });
    EXPECT_TRUE(allGone) << sharedSegmentsMadeBy(pid).size() << " segment(s) left on the system";
    // What a failed run left is not left to the next.
    for (const SharedSegment &left : sharedSegmentsMadeBy(pid))
        shmctl(left.id, IPC_RMID, nullptr);
}

} // namespace
