// rtspcam: a network camera for tests and for trying the program, on
// 127.0.0.1, built on GStreamer's RTSP server. It serves a moving test
// pattern in H.264 or HEVC at rtsp://127.0.0.1:PORT/11 and prints
// "port PORT" once it listens.
//
//   rtspcam [--port N] [--codec h264|h265] [--auth USER:PASSWORD] [--silent] [--large]
//
//   --port N        listen on N (default 0: any free port)
//   --codec         the stream's codec (default h264)
//   --auth          ask for these credentials (basic); others get 401
//   --silent        a peer that accepts connections and never answers
//
// Every client gets a stream of its own that starts at the pattern's first
// picture and is coded with a constant quantiser on one thread: two clients
// receive the same packets.
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    int port = 0;
    std::string codec = "h264";
    std::string credentials;
    bool silent = false;
    bool large = false;
};

bool parse(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--port" && hasValue) {
            options->port = std::atoi(argv[++i]);
        } else if (argument == "--codec" && hasValue) {
            options->codec = argv[++i];
        } else if (argument == "--auth" && hasValue) {
            options->credentials = argv[++i];
        } else if (argument == "--silent") {
            options->silent = true;
        } else if (argument == "--large") {
            options->large = true;
        } else {
            return false;
        }
    }
    return options->codec == "h264" || options->codec == "h265";
}

// Accepts every connection and keeps it open without a word.
int runSilent(int port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(listener, 16) != 0) {
        std::perror("rtspcam");
        return 1;
    }
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    std::vector<int> held;
    for (;;) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0)
            held.push_back(connection);
    }
}

std::string pipeline(const Options &options)
{
    // Noise coded without loss: every H.264 picture is larger than the
    // 720 kB its samples take, more than one message may carry.
    if (options.large) {
        return "( videotestsrc is-live=true pattern=snow ! video/x-raw,width=800,height=600,framerate=5/1 "
               "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=5 pass=quant quantizer=0 threads=1 "
               "! rtph264pay name=pay0 pt=96 config-interval=-1 )";
    }
    const std::string &codec = options.codec;
    const std::string source = "videotestsrc is-live=true pattern=smpte horizontal-speed=4 "
                               "! video/x-raw,width=320,height=240,framerate=25/1 ";
    if (codec == "h265") {
        return "( " + source + "! x265enc tune=zerolatency speed-preset=ultrafast key-int-max=25 qp=28 "
               "option-string=\"frame-threads=1:pools=none\" ! video/x-h265,profile=main "
               "! rtph265pay name=pay0 pt=96 config-interval=-1 )";
    }
    return "( " + source + "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 pass=quant "
           "quantizer=26 threads=1 ! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr, "usage: rtspcam [--port N] [--codec h264|h265] [--auth USER:PASSWORD] [--silent] [--large]\n");
        return 2;
    }
    if (options.silent)
        return runSilent(options.port);

    gst_init(&argc, &argv);
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer *server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, std::to_string(options.port).c_str());

    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, pipeline(options).c_str());
    gst_rtsp_media_factory_set_shared(factory, FALSE);
    gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);

    if (!options.credentials.empty()) {
        const std::size_t colon = options.credentials.find(':');
        const std::string user = options.credentials.substr(0, colon);
        const std::string password = colon == std::string::npos ? "" : options.credentials.substr(colon + 1);
        GstRTSPAuth *auth = gst_rtsp_auth_new();
        GstRTSPToken *token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", NULL);
        gchar *basic = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        gst_rtsp_server_set_auth(server, auth);
        g_object_unref(auth);
        gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, NULL);
    }

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, "/11", factory);
    g_object_unref(mounts);

    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "rtspcam: cannot listen on port %d\n", options.port);
        return 1;
    }
    std::printf("port %d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
