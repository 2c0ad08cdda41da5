// mcusim: a simulated conference server on 127.0.0.1 for tests and demos.
//
//   mcusim [--port N] [--address A] [--config FILE] [--script FILE] [--record FILE]
//          [--files DIR] [--download-pause MS] [--save FILE] [--crowd N [--crowd-room ID]]
//
// Without --config it offers the demo accounts and rooms (see --help). The
// first line on standard output is "listening ADDRESS PORT". Lines on
// standard input are fault actions run at once (see simconfig.h).

#include "crowd.h"
#include "framerecorder.h"
#include "simconfig.h"
#include "simserver.h"

#include "gbktext.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <algorithm>
#include <string>
#include <thread>

namespace {
void usage()
{
    std::printf("usage: mcusim [--port N] [--address A] [--config FILE] [--script FILE] [--record FILE]\n"
                "              [--files DIR] [--download-pause MS] [--save FILE]\n"
                "              [--crowd N [--crowd-room ID]]\n"
                "  --port N       UDT port (0: any free port; default 7300)\n"
                "  --address A    loopback address to serve on (default 127.0.0.1)\n"
                "  --config FILE  users, rooms and limits (default: the demo below)\n"
                "  --script FILE  fault triggers (same statements as a configuration)\n"
                "  --record FILE  one line per frame received\n"
                "  --save FILE    write the accounts, departments, rooms and room access there\n"
                "                 after every change (give it as --config too to keep them)\n"
                "  --files DIR    the rooms' file stores, a folder per room (default: a temporary folder)\n"
                "  --download-pause MS  pause between two chunks of a download (default 10)\n"
                "  --crowd N      N simulated participants in a room, streaming while selected\n"
                "  --crowd-room ID  their room (default: the first room)\n"
                "  --demo         print the demo accounts and rooms and exit\n");
}

// Prints the configuration it is given, which is the built-in demo only when no --config was
// named. Names and passwords are held as GBK and go out as UTF-8.
void printDemo(const SimConfig &config)
{
    std::printf("demo accounts (name / password):\n");
    for (const SimUser &user : config.users)
        std::printf("  %s / %s\n", GbkText::toUnicode(user.name).toUtf8().constData(),
                    GbkText::toUnicode(user.password).toUtf8().constData());
    std::printf("super administrator (menu 用户控制 > 会议管理) password: %s\n",
                GbkText::toUnicode(config.superPassword).toUtf8().constData());
    std::printf("rooms:\n");
    // A room without a password prints two empty strings here, so its line ends after the name.
    for (const SimRoom &room : config.rooms)
        std::printf("  %d %s%s%s\n", room.id, GbkText::toUnicode(room.name).toUtf8().constData(),
                    room.password.isEmpty() ? "" : "  room password: ",
                    GbkText::toUnicode(room.password).toUtf8().constData());
}
} // namespace

int main(int argc, char **argv)
{
    int port = 7300;
    std::string address = "127.0.0.1";
    std::string configPath, scriptPath, recordPath, savePath;
    bool demoOnly = false;
    std::string filesFolder;
    int downloadPauseMs = 10;
    int crowdSize = 0;
    int crowdRoom = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option that needs a value but stands last matches none of the branches below: "mcusim
        // --port" ends in the usage text and status 2.
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (option == "--address" && hasValue)
            address = argv[++i];
        else if (option == "--config" && hasValue)
            configPath = argv[++i];
        else if (option == "--script" && hasValue)
            scriptPath = argv[++i];
        else if (option == "--record" && hasValue)
            recordPath = argv[++i];
        else if (option == "--save" && hasValue)
            savePath = argv[++i];
        else if (option == "--files" && hasValue)
            filesFolder = argv[++i];
        else if (option == "--download-pause" && hasValue)
            downloadPauseMs = std::atoi(argv[++i]);
        else if (option == "--crowd" && hasValue)
            crowdSize = std::max(0, std::atoi(argv[++i]));
        else if (option == "--crowd-room" && hasValue)
            crowdRoom = std::atoi(argv[++i]);
        else if (option == "--demo")
            demoOnly = true;
        else {
            // --help has no branch of its own. It lands here like an unknown option and differs
            // only in the exit status, 0 instead of 2.
            usage();
            return option == "--help" ? 0 : 2;
        }
    }

    SimConfig config = configPath.empty() ? SimConfig::demo() : SimConfig();
    QString error;
    // The demo needs no reading and counts as read. When the configuration file fails, the script
    // is not opened, so the error printed is the first one met.
    bool read = configPath.empty() || config.parseFile(QString::fromStdString(configPath), &error);
    // A saved configuration keeps the configuration's own statements, not the script's.
    const QStringList configStatements = config.otherStatements;
    // The script is parsed into the same object, so its statements add to those of the
    // configuration or the demo.
    read = read && (scriptPath.empty() || config.parseFile(QString::fromStdString(scriptPath), &error));
    if (!read) {
        std::fprintf(stderr, "mcusim: %s\n", error.toUtf8().constData());
        return 2;
    }
    config.otherStatements = configStatements;
    // Tested only after both files were read, so --demo together with --config lists that file's
    // accounts, and a file that cannot be read is still reported.
    if (demoOnly) {
        printDemo(config);
        return 0;
    }

    // The crowd takes seats of its own: the limit stays the real clients'.
    config.limit += crowdSize;
    // Room 0 stands for "not given". With --crowd 5 and rooms 3 and 8 listed in that order, the
    // crowd goes to room 3.
    if (crowdSize > 0 && crowdRoom == 0 && !config.rooms.empty())
        crowdRoom = config.rooms.front().id;

    // Declared before the server, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the recorder outlives the server.
    FrameRecorder recorder;
    if (!recordPath.empty() && !recorder.open(recordPath)) {
        std::fprintf(stderr, "mcusim: cannot write %s\n", recordPath.c_str());
        return 2;
    }

    // A null recorder means that nothing is recorded.
    SimServer server(config, recordPath.empty() ? nullptr : &recorder);
    // The store gets its folder and pause before listen(), so no client can ask for files earlier.
    // An empty folder name selects the temporary one.
    if (!server.fileStore().configure(QString::fromStdString(filesFolder), downloadPauseMs)) {
        std::fprintf(stderr, "mcusim: cannot make the file store folder\n");
        return 2;
    }
    server.setSavePath(QString::fromStdString(savePath));

    // The crowd is in its room before the first client can connect.
    std::unique_ptr<Crowd> crowd;
    if (crowdSize > 0) {
        crowd = std::make_unique<Crowd>(crowdSize, crowdRoom);
        // The crowd is prepared before any of its names joins, so a failure here leaves the server
        // without half a crowd.
        if (!crowd->prepare(&error)) {
            std::fprintf(stderr, "mcusim: %s\n", error.toUtf8().constData());
            return 2;
        }
        // Each name joins through the same command path as the lines from standard input. Its user
        // id is asked for after the join and handed to the crowd before the crowd's thread starts.
        for (const QByteArray &name : crowd->names()) {
            server.runCommand(QStringLiteral("join %1 %2").arg(GbkText::toUnicode(name)).arg(crowdRoom));
            crowd->setUserId(name, server.userIdOf(name));
        }
        // The two directions between server and crowd: the observer tells the crowd which
        // participant's stream was opened or closed, and the thread below passes the crowd's
        // messages to the server as if their sender had sent them. Both refer to objects on main's
        // stack, which are valid only until main returns.
        server.setGateObserver([&crowd](const QByteArray &name, int stream, bool open) { crowd->select(name, stream, open); });
        std::thread(&Crowd::run, crowd.get(), [&server](const Crowd::Message &message) {
            server.relayFrom(message.sender, message.type, message.payload);
        }).detach();
    }

    // Listening comes before the line on standard output, so whoever waits for that line can
    // connect at once, and with --port 0 server.port() can name the port in use.
    if (!server.listen(port, address.c_str()))
        return 1;
    std::printf("listening %s %d\n", address.c_str(), server.port());
    // Output to a pipe is buffered in full, so without the flush a waiting test would not see the
    // line.
    std::fflush(stdout);

    std::thread(&SimServer::keepAliveLoop, &server).detach();
    // Reading blocks, so it has a thread of its own. At the end of standard input only this thread
    // finishes, and the server keeps running.
    std::thread([&server] {
        std::string line;
        while (std::getline(std::cin, line))
            server.runCommand(QString::fromStdString(line));
    }).detach();
    // Accepting occupies the main thread, which keeps the objects used by the detached threads
    // alive meanwhile.
    server.acceptLoop();
    return 0;
}
