/*
 * Stands in front of five libpulse functions, each forwarding to the real one. Fetching a main
 * loop's API table and making a connection record which threaded loop the connection runs on;
 * disconnecting and unreferencing look that loop up and hold its lock around the real call. A
 * connection made from an API table that was not fetched through here has no recorded loop and is
 * forwarded without the lock.
 */
#include "pulseteardown.h"

#include <pulse/context.h>
#include <pulse/thread-mainloop.h>

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

// Which threaded main loop each API table and connection belongs to. Never
// freed: the plug-in's static destructor may run after ours.
struct LoopRegistry {
    std::mutex mutex;
    std::map<const pa_mainloop_api *, pa_threaded_mainloop *> apis;
    std::map<const pa_context *, pa_threaded_mainloop *> contexts;
};

LoopRegistry &registry()
{
    static auto *loops = new LoopRegistry;
    return *loops;
}

template <typename Fn>
Fn libpulse(const char *name)
{
    // RTLD_NEXT searches the libraries after this one in load order. A plain lookup by name could
    // find the definition below, which would then call itself without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The registry mutex is released on return, so underLoopLock does not hold it while it waits for a
// main-loop lock.
pa_threaded_mainloop *loopOf(const pa_context *context)
{
    LoopRegistry &loops = registry();
    std::lock_guard<std::mutex> lock(loops.mutex);
    const auto found = loops.contexts.find(context);
    return found == loops.contexts.end() ? nullptr : found->second;
}

void rememberContext(const pa_context *context, const pa_mainloop_api *api)
{
    if (!context)
        return;
    LoopRegistry &loops = registry();
    std::lock_guard<std::mutex> lock(loops.mutex);
    const auto found = loops.apis.find(api);
    // Plain assignment, because a new connection may get the address of a freed one and must
    // replace its entry. An API table with no known loop gives null, which underLoopLock treats as
    // not threaded.
    loops.contexts[context] = found == loops.apis.end() ? nullptr : found->second;
}

// Runs call under the connection's main-loop lock unless the caller is the
// loop's own thread (which holds it already) or the loop is not threaded.
template <typename Call>
void underLoopLock(const pa_context *context, Call call)
{
    pa_threaded_mainloop *loop = loopOf(context);
    if (!loop || pa_threaded_mainloop_in_thread(loop)) {
        call();
        return;
    }
    pa_threaded_mainloop_lock(loop);
    call();
    pa_threaded_mainloop_unlock(loop);
}

} // namespace

void ensurePulseTeardownLock()
{
}

extern "C" {

pa_mainloop_api *pa_threaded_mainloop_get_api(pa_threaded_mainloop *loop)
{
    static const auto real = libpulse<pa_mainloop_api *(*)(pa_threaded_mainloop *)>("pa_threaded_mainloop_get_api");
    pa_mainloop_api *api = real(loop);
    LoopRegistry &loops = registry();
    std::lock_guard<std::mutex> lock(loops.mutex);
    loops.apis[api] = loop;
    return api;
}

pa_context *pa_context_new(pa_mainloop_api *api, const char *name)
{
    static const auto real = libpulse<pa_context *(*)(pa_mainloop_api *, const char *)>("pa_context_new");
    pa_context *context = real(api, name);
    rememberContext(context, api);
    return context;
}

pa_context *pa_context_new_with_proplist(pa_mainloop_api *api, const char *name, const pa_proplist *properties)
{
    static const auto real = libpulse<pa_context *(*)(pa_mainloop_api *, const char *, const pa_proplist *)>(
        "pa_context_new_with_proplist");
    pa_context *context = real(api, name, properties);
    rememberContext(context, api);
    return context;
}

void pa_context_disconnect(pa_context *context)
{
    static const auto real = libpulse<void (*)(pa_context *)>("pa_context_disconnect");
    underLoopLock(context, [context] { real(context); });
}

void pa_context_unref(pa_context *context)
{
    static const auto real = libpulse<void (*)(pa_context *)>("pa_context_unref");
    underLoopLock(context, [context] { real(context); });
}

} // extern "C"
