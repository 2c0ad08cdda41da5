#pragma once

// The window system, set up before the application object exists: by the
// program's main, and by the meeting benchmark, which runs the program's
// windows in its own process.
namespace WindowSystem {

// SDL (which draws the video tiles) without its own signal handlers, and
// Qt without OpenGL. False when SDL's video cannot start (SDL_GetError says
// why): without it there is no meeting.
bool prepare();

} // namespace WindowSystem
