#include "windowimage.h"

#include "xcbreply.h"

#include <SDL.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// The shared-memory road

// An xcb reply, freed with its scope.
template <typename T>
struct Freed {
    T *value;
    explicit Freed(T *v)
        : value(v)
    {
    }
    ~Freed() { std::free(value); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

// How long a picture waits for the server to have read the previous one
// before it is written all the same.
constexpr std::chrono::milliseconds kLongestPutWait{100};
// How often a drawing thread takes the server's notices (a window resized or
// gone); in between it draws at the size it knows.
constexpr std::chrono::milliseconds kNoticeInterval{40};

// A connection to the X server for shared-memory images. One, opened on
// first use and again when the server went away, answers whether the server
// offers shared memory at all; each image then draws on a connection of its
// own (see makeShared). xcb is safe from any thread. Each image learns on
// its own that the server has read its pixels (the reply to a request sent
// right after them); the server's notices about the windows (resized, gone)
// are taken by whichever drawing thread comes first, now and then.
class ShmConnection
{
public:
    // The connection in use, or nullptr when there is no X server or it
    // offers this program no shared memory.
    static std::shared_ptr<ShmConnection> current()
    {
        static std::mutex openMutex;
        static std::shared_ptr<ShmConnection> connection;
        static std::chrono::steady_clock::time_point lastAttempt;
        static bool said = false;
        std::lock_guard<std::mutex> lock(openMutex);
        if (connection && !xcb_connection_has_error(connection->xcb))
            return connection->shmUsable ? connection : nullptr;
        // No server (or it went away): asked again at most once a second.
        const auto now = std::chrono::steady_clock::now();
        if (lastAttempt.time_since_epoch().count() != 0 && now - lastAttempt < std::chrono::seconds(1))
            return nullptr;
        lastAttempt = now;
        auto opened = std::make_shared<ShmConnection>();
        const bool usable = opened->open();
        connection = opened->xcb && !xcb_connection_has_error(opened->xcb) ? opened : nullptr;
        if (connection && !usable && !said) {
            said = true;
            std::printf("video: the X server offers no shared memory; pictures are copied to it\n");
        }
        return usable ? connection : nullptr;
    }

    ~ShmConnection()
    {
        if (xcb)
            xcb_disconnect(xcb);
    }

    bool open()
    {
        xcb = xcb_connect(nullptr, nullptr);
        if (!xcb || xcb_connection_has_error(xcb))
            return false;
        const xcb_query_extension_reply_t *shm = xcb_get_extension_data(xcb, &xcb_shm_id);
        if (!shm || !shm->present)
            return false;
        Freed<xcb_shm_query_version_reply_t> version(
            xcbReplyOf(xcb, xcb_shm_query_version_reply, xcb_shm_query_version(xcb)));
        if (!version)
            return false;
        shmUsable = true;
        return true;
    }

    // Takes the server's notices, unless another thread is at it.
    void takeNotices();

    struct WindowState {
        int width = 0;
        int height = 0;
        bool gone = false;
        int images = 0;
        // The request that began watching the window: notices older than it
        // were about an earlier window of the same id (ids are reused).
        std::uint32_t watchedFrom = 0;
    };

    // Whether a notice (its 16-bit sequence) came after the request watchedFrom.
    static bool isNewer(std::uint16_t noticeSequence, std::uint32_t watchedFrom)
    {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(noticeSequence - static_cast<std::uint16_t>(watchedFrom)))
               >= 0;
    }

    xcb_connection_t *xcb = nullptr;
    // Cleared when the server refuses to attach a segment (a remote server
    // that announces the extension): the other road is taken from then on.
    std::atomic<bool> shmUsable{false};

    std::mutex noticesMutex; // one thread takes the notices at a time
    std::mutex windowsMutex;
    std::map<xcb_window_t, WindowState> windows;
};

void ShmConnection::takeNotices()
{
    std::unique_lock<std::mutex> taking(noticesMutex, std::try_to_lock);
    if (!taking.owns_lock())
        return;
    while (xcb_generic_event_t *event = xcb_poll_for_event(xcb)) {
        const std::uint8_t type = event->response_type & 0x7F;
        std::lock_guard<std::mutex> lock(windowsMutex);
        if (type == 0) {
            // A request of ours failed: a window that has gone is not drawn
            // into again.
            const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
            if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE) {
                const auto found = windows.find(error->resource_id);
                if (found != windows.end() && error->full_sequence >= found->second.watchedFrom)
                    found->second.gone = true;
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            const auto found = windows.find(configure->window);
            if (found != windows.end() && isNewer(configure->sequence, found->second.watchedFrom)) {
                found->second.width = configure->width;
                found->second.height = configure->height;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
            const auto found = windows.find(destroyed->window);
            if (found != windows.end() && isNewer(destroyed->sequence, found->second.watchedFrom))
                found->second.gone = true;
        }
        std::free(event);
    }
}

class SharedImage : public WindowImage
{
public:
    // connection: the one it draws on; shared: the one that answers whether
    // the server offers shared memory (told when the server refuses it).
    SharedImage(std::shared_ptr<ShmConnection> connection, std::shared_ptr<ShmConnection> shared, xcb_window_t window)
        : connection_(std::move(connection))
        , shared_(std::move(shared))
        , window_(window)
    {
    }
    ~SharedImage() override;

    bool bind();
    bool begin(Target *target) override;
    void present() override;
    void resized(int width, int height) override;
    bool broken() const override;

private:
    bool allocate(std::size_t bytes);
    void freeSegment();
    // Waits until the server has read the pixels handed over last.
    void waitForServer();

    std::shared_ptr<ShmConnection> connection_;
    std::shared_ptr<ShmConnection> shared_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::uint8_t depth_ = 0;
    int bytesPerPixel_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    bool registered_ = false;

    xcb_shm_seg_t segment_ = 0;
    std::uint8_t *memory_ = nullptr;
    std::size_t capacity_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowPixels_ = 0; // the image's rows, in pixels (the width padded)
    // The request sent after the last put: its reply says the server is past it.
    bool fenceSent_ = false;
    unsigned int fence_ = 0;
    std::chrono::steady_clock::time_point lastNotices_;
};

// The pixel format of a visual as the pictures are converted to, or none.
AVPixelFormat formatOfVisual(const xcb_setup_t *setup, xcb_visualid_t visualId, std::uint8_t depth,
                             int *bytesPerPixel)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return AV_PIX_FMT_NONE;
    int bitsPerPixel = 0;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            bitsPerPixel = formats.data->bits_per_pixel;
    }
    const xcb_visualtype_t *visual = nullptr;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem && !visual; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem && !visual;
             xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == visualId) {
                    visual = visuals.data;
                    break;
                }
            }
        }
    }
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return AV_PIX_FMT_NONE;
    *bytesPerPixel = bitsPerPixel / 8;
    if (bitsPerPixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF)
        return AV_PIX_FMT_BGRA; // in memory: blue, green, red, then alpha (opaque) or unused
    if (bitsPerPixel == 16 && visual->red_mask == 0xF800 && visual->green_mask == 0x7E0 && visual->blue_mask == 0x1F)
        return AV_PIX_FMT_RGB565LE;
    return AV_PIX_FMT_NONE;
}

// Whether the window exists and has a pixel format the pictures are
// converted to, asked on connection (one round trip).
bool drawableWindow(xcb_connection_t *xcb, xcb_window_t window)
{
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(xcb, window);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(xcb, window);
    Freed<xcb_get_geometry_reply_t> geometry(xcbReplyOf(xcb, xcb_get_geometry_reply, geometryCookie));
    Freed<xcb_get_window_attributes_reply_t> attributes(
        xcbReplyOf(xcb, xcb_get_window_attributes_reply, attributesCookie));
    int bytesPerPixel = 0;
    return geometry && attributes
           && formatOfVisual(xcb_get_setup(xcb), attributes->visual, geometry->depth, &bytesPerPixel)
                  != AV_PIX_FMT_NONE;
}

bool SharedImage::bind()
{
    xcb_connection_t *xcb = connection_->xcb;
    // The window's size, depth and visual, asked once; its later sizes come
    // with the server's notices, which this connection asks for here.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(xcb, window_);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(xcb, window_);
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const xcb_void_cookie_t watch = xcb_change_window_attributes(xcb, window_, XCB_CW_EVENT_MASK, &events);
    Freed<xcb_get_geometry_reply_t> geometry(xcbReplyOf(xcb, xcb_get_geometry_reply, geometryCookie));
    Freed<xcb_get_window_attributes_reply_t> attributes(
        xcbReplyOf(xcb, xcb_get_window_attributes_reply, attributesCookie));
    if (!geometry || !attributes)
        return false;
    depth_ = geometry->depth;
    format_ = formatOfVisual(xcb_get_setup(xcb), attributes->visual, depth_, &bytesPerPixel_);
    if (format_ == AV_PIX_FMT_NONE)
        return false;
    gc_ = xcb_generate_id(xcb);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(xcb, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    std::lock_guard<std::mutex> lock(connection_->windowsMutex);
    ShmConnection::WindowState &state = connection_->windows[window_];
    if (state.images++ == 0 || state.gone) {
        state.width = geometry->width;
        state.height = geometry->height;
        state.gone = false;
        state.watchedFrom = watch.sequence;
    }
    registered_ = true;
    return true;
}

SharedImage::~SharedImage()
{
    xcb_connection_t *xcb = connection_->xcb;
    if (fenceSent_)
        xcb_discard_reply(xcb, fence_);
    if (registered_) {
        std::lock_guard<std::mutex> lock(connection_->windowsMutex);
        const auto found = connection_->windows.find(window_);
        if (found != connection_->windows.end() && --found->second.images == 0)
            connection_->windows.erase(found);
    }
    // The server finishes a put before it detaches, and reads from its own
    // mapping: nothing waits here.
    freeSegment();
    if (gc_)
        xcb_free_gc(xcb, gc_);
    xcb_flush(xcb);
}

void SharedImage::freeSegment()
{
    if (!memory_)
        return;
    xcb_shm_detach(connection_->xcb, segment_);
    shmdt(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    segment_ = 0;
}

bool SharedImage::allocate(std::size_t needed)
{
    // A window that shrank a lot gives the memory back.
    if (memory_ && needed <= capacity_ && needed * 4 >= capacity_)
        return true;
    freeSegment();
    const int id = shmget(IPC_PRIVATE, needed, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    // Marked for removal at once: it goes when the server and this process
    // have let go of it, even when this process is killed before the server
    // has attached it (the server can still attach a marked segment).
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void *>(-1))
        return false;
    xcb_connection_t *xcb = connection_->xcb;
    const xcb_shm_seg_t segment = xcb_generate_id(xcb);
    xcb_generic_error_t *error =
        xcb_request_check(xcb, xcb_shm_attach_checked(xcb, segment, static_cast<std::uint32_t>(id), 0));
    if (error) {
        std::free(error);
        shmdt(address);
        connection_->shmUsable = false;
        shared_->shmUsable = false;
        return false;
    }
    memory_ = static_cast<std::uint8_t *>(address);
    capacity_ = needed;
    segment_ = segment;
    return true;
}

void SharedImage::waitForServer()
{
    if (!fenceSent_)
        return;
    fenceSent_ = false;
    xcb_connection_t *xcb = connection_->xcb;
    const auto deadline = std::chrono::steady_clock::now() + kLongestPutWait;
    for (;;) {
        void *reply = nullptr;
        xcb_generic_error_t *error = nullptr;
        // At a camera's rate the reply came long ago; it is read here
        // without waiting.
        if (xcb_poll_for_reply(xcb, fence_, &reply, &error)) {
            std::free(reply);
            std::free(error);
            return;
        }
        if (xcb_connection_has_error(xcb) || std::chrono::steady_clock::now() >= deadline) {
            xcb_discard_reply(xcb, fence_); // the server is far behind: write all the same
            return;
        }
        pollfd ready{xcb_get_file_descriptor(xcb), POLLIN, 0};
        poll(&ready, 1, 2);
    }
}

bool SharedImage::begin(Target *target)
{
    xcb_connection_t *xcb = connection_->xcb;
    if (xcb_connection_has_error(xcb))
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastNotices_ >= kNoticeInterval) {
        lastNotices_ = now;
        connection_->takeNotices();
    }
    waitForServer();
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(connection_->windowsMutex);
        const ShmConnection::WindowState &state = connection_->windows[window_];
        if (state.gone)
            return false;
        width = state.width;
        height = state.height;
    }
    if (width <= 0 || height <= 0)
        return false;
    // Room for a converter that writes whole blocks: rows of a multiple of
    // 16 pixels, an even number of rows. Only the window's part is shown.
    const int rowPixels = (width + 15) & ~15;
    const int rows = (height + 1) & ~1;
    const int stride = rowPixels * bytesPerPixel_;
    if (!allocate(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows)))
        return false;
    width_ = width;
    height_ = height;
    rowPixels_ = rowPixels;
    target->pixels = memory_;
    target->stride = stride;
    target->width = width;
    target->height = height;
    target->paddedWidth = rowPixels;
    target->paddedHeight = rows;
    target->format = format_;
    return true;
}

void SharedImage::present()
{
    if (!memory_)
        return;
    xcb_connection_t *xcb = connection_->xcb;
    xcb_shm_put_image(xcb, window_, gc_, static_cast<std::uint16_t>(rowPixels_), static_cast<std::uint16_t>(height_), 0,
                      0, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0, 0, depth_,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    // The server answers this after it has read the pixels: the next
    // picture waits for the answer, not for the server now.
    fence_ = xcb_get_input_focus(xcb).sequence;
    fenceSent_ = true;
    xcb_flush(xcb);
}

bool SharedImage::broken() const
{
    if (xcb_connection_has_error(connection_->xcb))
        return true;
    std::lock_guard<std::mutex> lock(connection_->windowsMutex);
    const auto found = connection_->windows.find(window_);
    return found == connection_->windows.end() || found->second.gone;
}

void SharedImage::resized(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The server's notice follows and has the last word.
    std::lock_guard<std::mutex> lock(connection_->windowsMutex);
    const auto found = connection_->windows.find(window_);
    if (found != connection_->windows.end()) {
        found->second.width = width;
        found->second.height = height;
    }
}

// ---------------------------------------------------------------------------
// The SDL road

// SDL keeps every window in one list (and the X back end one more) that
// SDL_CreateWindowFrom and SDL_DestroyWindow change without a lock of their
// own; every tile's thread makes and frees its own window, often all at once.
std::mutex &sdlWindowListMutex()
{
    static std::mutex mutex;
    return mutex;
}

// SDL waits for the X server after each update on one shared connection:
// threads that update at once wake each other through Xlib's lock for every
// reply. One updates at a time.
std::mutex &sdlUpdateMutex()
{
    static std::mutex mutex;
    return mutex;
}

AVPixelFormat formatOfSurface(Uint32 format)
{
    switch (format) {
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGB888:
        return AV_PIX_FMT_BGRA;
    case SDL_PIXELFORMAT_ABGR8888:
    case SDL_PIXELFORMAT_BGR888:
        return AV_PIX_FMT_RGBA;
    case SDL_PIXELFORMAT_RGB565:
        return AV_PIX_FMT_RGB565LE;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// Pictures that may make the window anew after a resize before SDL sees the
// new size (about five seconds at 20 frames a second).
constexpr int kResizeRetries = 100;

class SdlImage : public WindowImage
{
public:
    explicit SdlImage(std::uint64_t window)
        : nativeWindow_(window)
    {
    }
    ~SdlImage() override { freeWindow(); }

    bool begin(Target *target) override
    {
        if (stale_ && window_) {
            freeWindow();
        }
        stale_ = false;
        if (!window_) {
            std::lock_guard<std::mutex> windows(sdlWindowListMutex());
            window_ = SDL_CreateWindowFrom(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(nativeWindow_)));
            if (!window_)
                return false;
            // SDL reads the window's size once, here. Until the window
            // system has applied the resize the owner asked for, the next
            // pictures make the window anew (a bounded number of times).
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(window_, &width, &height);
            if (wantedWidth_ > 0 && (width != wantedWidth_ || height != wantedHeight_) && retries_ > 0) {
                --retries_;
                stale_ = true;
            }
        }
        SDL_Surface *surface = SDL_GetWindowSurface(window_);
        if (!surface)
            return false;
        const AVPixelFormat format = formatOfSurface(surface->format->format);
        if (format == AV_PIX_FMT_NONE)
            return false;
        target->pixels = static_cast<std::uint8_t *>(surface->pixels);
        target->stride = surface->pitch;
        target->width = surface->w;
        target->height = surface->h;
        target->paddedWidth = surface->w;
        target->paddedHeight = surface->h;
        target->format = format;
        return true;
    }

    void present() override
    {
        if (!window_)
            return;
        std::lock_guard<std::mutex> update(sdlUpdateMutex());
        SDL_UpdateWindowSurface(window_);
    }

    bool broken() const override { return false; }

    void resized(int width, int height) override
    {
        if (width <= 0 || height <= 0)
            return;
        wantedWidth_ = width;
        wantedHeight_ = height;
        retries_ = kResizeRetries;
        stale_ = true;
    }

private:
    void freeWindow()
    {
        if (!window_)
            return;
        std::lock_guard<std::mutex> windows(sdlWindowListMutex());
        // A window made from a foreign id leaves the native window alone.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    std::uint64_t nativeWindow_;
    SDL_Window *window_ = nullptr;
    bool stale_ = false;
    int wantedWidth_ = 0;
    int wantedHeight_ = 0;
    int retries_ = 0;
};

} // namespace

bool WindowImage::sharedMemoryUsable()
{
    return ShmConnection::current() != nullptr;
}

std::unique_ptr<WindowImage> WindowImage::makeShared(std::uint64_t window)
{
    std::shared_ptr<ShmConnection> shared = ShmConnection::current();
    if (!shared || !window)
        return nullptr;
    // Asked on the shared connection first: a tile bound to a window that
    // does not exist (yet, or any more) asks again at every picture, and
    // must not open and close a connection of its own each time.
    if (!drawableWindow(shared->xcb, static_cast<xcb_window_t>(window)))
        return nullptr;
    // A connection of the image's own: xcb holds a connection's lock while
    // it writes to the server, and the tiles' threads drawing on one
    // connection slept and woke each other on that lock for every picture.
    // Where the server takes no more connections the shared one serves.
    auto own = std::make_shared<ShmConnection>();
    std::shared_ptr<ShmConnection> connection = own->open() ? own : shared;
    auto image = std::make_unique<SharedImage>(connection, shared, static_cast<xcb_window_t>(window));
    if (!image->bind())
        return nullptr;
    return image;
}

std::unique_ptr<WindowImage> WindowImage::makeSdl(std::uint64_t window)
{
    if (!window || !SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    return std::make_unique<SdlImage>(window);
}
