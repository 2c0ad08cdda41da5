#include "windowimage.h"

#include <SDL.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace {

// ---------------------------------------------------------------------------
// The shared-memory road

// A reply, or null; an error is taken and freed here.
template <typename Reply, typename Cookie>
Reply *replyOf(xcb_connection_t *connection, Reply *(*read)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
               Cookie cookie)
{
    xcb_generic_error_t *error = nullptr;
    Reply *reply = read(connection, cookie, &error);
    std::free(error);
    return reply;
}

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

class SharedImage;

// The media library's connection to the X server for shared-memory images:
// one for every window it draws into, opened on first use, opened again
// when the server went away. xcb is safe from any thread; what the images
// learn from the server's events (a picture read, a window resized or gone)
// is kept under mutex, by whichever thread reads the events.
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
            replyOf(xcb, xcb_shm_query_version_reply, xcb_shm_query_version(xcb)));
        if (!version)
            return false;
        completionEvent = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
        shmUsable = true;
        return true;
    }

    // Takes every event the server has sent (mutex held).
    void pumpLocked();
    // Waits a little for the server's next event (mutex not held).
    void waitForEvents(std::chrono::milliseconds limit) const
    {
        pollfd ready{xcb_get_file_descriptor(xcb), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(limit.count()));
    }

    struct WindowState {
        int width = 0;
        int height = 0;
        bool gone = false;
        int images = 0;
        // The request that began watching the window: events older than it
        // were about an earlier window of the same id (ids are reused).
        std::uint32_t watchedFrom = 0;
    };

    // Whether an event (its 16-bit sequence) came after the request watchedFrom.
    static bool isNewer(std::uint16_t eventSequence, std::uint32_t watchedFrom)
    {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(eventSequence - static_cast<std::uint16_t>(watchedFrom)))
               >= 0;
    }

    xcb_connection_t *xcb = nullptr;
    std::uint8_t completionEvent = 0;
    // Cleared when the server refuses to attach a segment (a remote server
    // that announces the extension): the other road is taken from then on.
    std::atomic<bool> shmUsable{false};

    std::mutex mutex;
    std::map<xcb_window_t, WindowState> windows;
    std::set<SharedImage *> images;
};

class SharedImage : public WindowImage
{
public:
    SharedImage(std::shared_ptr<ShmConnection> connection, xcb_window_t window)
        : connection_(std::move(connection))
        , window_(window)
    {
    }
    ~SharedImage() override;

    bool bind();
    bool begin(Target *target) override;
    void present() override;
    void resized(int width, int height) override;

    // Mutex of the connection held.
    bool putPending = false;
    std::uint32_t putSequence = 0;
    xcb_shm_seg_t segment = 0;

private:
    bool allocate(int stride, int height);
    void freeSegment();

    std::shared_ptr<ShmConnection> connection_;
    xcb_window_t window_;
    xcb_gcontext_t gc_ = 0;
    std::uint8_t depth_ = 0;
    int bytesPerPixel_ = 0;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    bool registered_ = false;

    std::uint8_t *memory_ = nullptr;
    std::size_t capacity_ = 0;
    int width_ = 0;
    int height_ = 0;
};

void ShmConnection::pumpLocked()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(xcb)) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == 0) {
            // A request of ours failed: a put into a window that has gone
            // ends its wait, and the window is not drawn into again.
            const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
            for (SharedImage *image : images) {
                if (image->putPending && image->putSequence == error->full_sequence)
                    image->putPending = false;
            }
            if (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE) {
                const auto found = windows.find(error->resource_id);
                if (found != windows.end() && error->full_sequence >= found->second.watchedFrom)
                    found->second.gone = true;
            }
        } else if (type == completionEvent) {
            const auto *done = reinterpret_cast<const xcb_shm_completion_event_t *>(event);
            for (SharedImage *image : images) {
                if (image->segment == done->shmseg)
                    image->putPending = false;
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

bool SharedImage::bind()
{
    xcb_connection_t *xcb = connection_->xcb;
    // The window's size, depth and visual, asked once; its later sizes come
    // with the server's notices, which this connection asks for here.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(xcb, window_);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(xcb, window_);
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const xcb_void_cookie_t watch = xcb_change_window_attributes(xcb, window_, XCB_CW_EVENT_MASK, &events);
    Freed<xcb_get_geometry_reply_t> geometry(replyOf(xcb, xcb_get_geometry_reply, geometryCookie));
    Freed<xcb_get_window_attributes_reply_t> attributes(
        replyOf(xcb, xcb_get_window_attributes_reply, attributesCookie));
    if (!geometry || !attributes)
        return false;
    depth_ = geometry->depth;
    format_ = formatOfVisual(xcb_get_setup(xcb), attributes->visual, depth_, &bytesPerPixel_);
    if (format_ == AV_PIX_FMT_NONE)
        return false;
    gc_ = xcb_generate_id(xcb);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(xcb, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    std::lock_guard<std::mutex> lock(connection_->mutex);
    ShmConnection::WindowState &state = connection_->windows[window_];
    if (state.images++ == 0 || state.gone) {
        state.width = geometry->width;
        state.height = geometry->height;
        state.gone = false;
        state.watchedFrom = watch.sequence;
    }
    connection_->images.insert(this);
    registered_ = true;
    return true;
}

SharedImage::~SharedImage()
{
    xcb_connection_t *xcb = connection_->xcb;
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        if (registered_) {
            connection_->images.erase(this);
            const auto found = connection_->windows.find(window_);
            if (found != connection_->windows.end() && --found->second.images == 0)
                connection_->windows.erase(found);
        }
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
    xcb_shm_detach(connection_->xcb, segment);
    shmdt(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    segment = 0;
    putPending = false;
}

bool SharedImage::allocate(int stride, int height)
{
    const std::size_t needed = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // A window that shrank a lot gives the memory back.
    if (memory_ && needed <= capacity_ && needed * 4 >= capacity_)
        return true;
    freeSegment();
    const int id = shmget(IPC_PRIVATE, needed, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t *xcb = connection_->xcb;
    const xcb_shm_seg_t newSegment = xcb_generate_id(xcb);
    xcb_generic_error_t *error =
        xcb_request_check(xcb, xcb_shm_attach_checked(xcb, newSegment, static_cast<std::uint32_t>(id), 0));
    // Gone once the server and this process have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        connection_->shmUsable = false;
        return false;
    }
    memory_ = static_cast<std::uint8_t *>(address);
    capacity_ = needed;
    std::lock_guard<std::mutex> lock(connection_->mutex);
    segment = newSegment;
    return true;
}

bool SharedImage::begin(Target *target)
{
    if (xcb_connection_has_error(connection_->xcb))
        return false;
    int width = 0;
    int height = 0;
    {
        std::unique_lock<std::mutex> lock(connection_->mutex);
        const auto deadline = std::chrono::steady_clock::now() + kLongestPutWait;
        for (;;) {
            connection_->pumpLocked();
            if (!putPending)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                putPending = false; // the server is far behind: write all the same
                break;
            }
            lock.unlock();
            connection_->waitForEvents(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                                    std::chrono::milliseconds(1),
                                                std::chrono::milliseconds(5)));
            lock.lock();
        }
        const ShmConnection::WindowState &state = connection_->windows[window_];
        if (state.gone)
            return false;
        width = state.width;
        height = state.height;
    }
    if (width <= 0 || height <= 0)
        return false;
    // The server's rows are padded to 32 bits.
    const int stride = (width * bytesPerPixel_ + 3) & ~3;
    if (!allocate(stride, height))
        return false;
    width_ = width;
    height_ = height;
    target->pixels = memory_;
    target->stride = stride;
    target->width = width;
    target->height = height;
    target->format = format_;
    return true;
}

void SharedImage::present()
{
    if (!memory_)
        return;
    xcb_connection_t *xcb = connection_->xcb;
    {
        std::lock_guard<std::mutex> lock(connection_->mutex);
        const xcb_void_cookie_t put = xcb_shm_put_image(
            xcb, window_, gc_, static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0, 0,
            static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0, 0, depth_,
            XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment, 0);
        putPending = true;
        putSequence = put.sequence;
    }
    xcb_flush(xcb);
}

void SharedImage::resized(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    // The server's notice follows and has the last word.
    std::lock_guard<std::mutex> lock(connection_->mutex);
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

std::unique_ptr<WindowImage> WindowImage::makeShared(std::uint64_t window)
{
    std::shared_ptr<ShmConnection> connection = ShmConnection::current();
    if (!connection || !window)
        return nullptr;
    auto image = std::make_unique<SharedImage>(connection, static_cast<xcb_window_t>(window));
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
