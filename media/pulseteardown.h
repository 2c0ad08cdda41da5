#pragma once

// Qt 5's PulseAudio back end ends its connection to the sound server
// (QPulseAudioEngine::release, run by its static destructor at exit and
// when the server goes away) with pa_context_disconnect and pa_context_unref
// called without the lock of the threaded main loop whose event thread
// still runs. A server event arriving at that moment (any device changing:
// a volume, another program's stream, our own streams closing) is then
// dispatched into the half-freed connection, and libpulse aborts on one of
// its assertions. The program defines these two calls itself (exported to
// the plug-in, which binds to them) and makes them take the main loop's lock
// when the caller is not its event thread, as libpulse requires; every other
// caller is passed straight through.
//
// ensurePulseTeardownLock does nothing but keep these definitions linked in.
void ensurePulseTeardownLock();
