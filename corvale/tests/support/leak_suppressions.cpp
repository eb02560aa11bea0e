// The engine's test programs only; a program with a suppression list of its own
// (the game's GL tests, the application tests) does not link this file.
//
// SDL_Init asks D-Bus for the session bus. Where DISPLAY names an X display and
// no session bus is running (a display of its own for a CI job, a remote login),
// the D-Bus library then starts its autolaunch and keeps a block it never frees;
// without DISPLAY it gives up at once. Our own memory is still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
