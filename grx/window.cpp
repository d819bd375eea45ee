// window.cpp: the program's side of the window and terminal drivers. Each
// driver is a module (sdl.cpp is grx-sdl.so, terminal.cpp is grx-term.so),
// opened here with dlopen when the first screen opens, so that the batch runs
// and the memory driver load none of SDL2, X, ncurses and their libraries.
// The module is looked up beside the program:
// GRX_MODULE_FROM_BIN (set by the build) leads from the program's folder to
// the module's, the same way in the build tree and under an install prefix.
#include "grx_private.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef GRX_MODULE_FROM_BIN
#define GRX_MODULE_FROM_BIN "../lib/narv-suite"
#endif
#define GRX_WINDOW_MODULE "grx-sdl.so"
#define GRX_TERMINAL_MODULE "grx-term.so"

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up leaves a buffer of the D-Bus library that is never freed,
// and ncurses the screen it began (new_prescr) when newterm refuses a TERM;
// they are not ours, so the leak checker of sanitizer builds skips them.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:new_prescr\n";
}
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace grx {

static const WindowDriver *driver;
static WindowHost host;

// The zoom of GRX_SCALE: unset or empty is 1; anything but a whole number
// from 1 to 8 ends the program with a message saying what is accepted.
static int window_scale()
{
    const char *z = std::getenv("GRX_SCALE");
    if (!z || !*z)
        return 1;
    char *end = nullptr;
    long v = std::strtol(z, &end, 10);
    if (*end != '\0' || v < 1 || v > 8) {
        std::fprintf(stderr,
                     "GRX_SCALE=%s: the zoom of the window is a whole number from 1 to 8 "
                     "(GRX_SCALE=2 doubles every pixel); leave it unset for 1\n",
                     grx_shown_text(z).c_str());
        std::exit(1);
    }
    return static_cast<int>(v);
}

// Where the module should be: beside the program, by the build's relative path.
static std::string module_path()
{
    const char *name = screen.terminal ? GRX_TERMINAL_MODULE : GRX_WINDOW_MODULE;
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return name; // the loader's own search
    exe[n] = '\0';
    std::string dir(exe);
    dir.resize(dir.rfind('/') + 1);
    return dir + GRX_MODULE_FROM_BIN "/" + name;
}

[[noreturn]] static void no_driver(const std::string &path, const std::string &why)
{
    if (screen.terminal)
        std::fprintf(stderr,
                     "Cannot use the terminal: its driver cannot be loaded:\n%s\n"
                     "The driver %s is installed with the programs and needs the ncurses library "
                     "(Debian package libncursesw6); runs on a file name need no screen.\n",
                     grx_shown_text(why).c_str(), grx_shown_text(path).c_str());
    else
        std::fprintf(stderr,
                     "Cannot open the graphics window: its driver cannot be loaded:\n%s\n"
                     "The driver %s is installed with the programs and needs the SDL2 library "
                     "(Debian package libsdl2-2.0-0); runs on a file name need no window.\n",
                     grx_shown_text(why).c_str(), grx_shown_text(path).c_str());
    std::exit(1);
}

static const WindowDriver &window_driver()
{
    if (driver)
        return *driver;
    host.version = WINDOW_INTERFACE;
    host.screen = &screen;
    host.ega_rgb = ega_rgb;
    host.scale = screen.terminal ? 1 : window_scale();
    host.on_fatal_signal = grx_on_fatal_signal;
    std::string path = module_path();
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = ::dlerror();
        no_driver(path, why ? why : "unknown reason");
    }
    typedef const WindowDriver *(*Entry)(const WindowHost *);
    Entry entry = reinterpret_cast<Entry>(::dlsym(module, GRX_WINDOW_ENTRY));
    if (!entry)
        no_driver(path, path + ": no entry " GRX_WINDOW_ENTRY " (not a window driver)");
    driver = entry(&host);
    if (!driver)
        no_driver(path, path + ": a driver of another build of the programs");
    return *driver;
}

void sdl_set_mode(int width, int height)
{
    window_driver().set_mode(width, height);
}

void sdl_set_title(const char *title)
{
    window_driver().set_title(title);
}

void sdl_show_mouse()
{
    window_driver().show_mouse();
}

int sdl_read_key(bool resize)
{
    return window_driver().read_key(resize);
}

void sdl_flush()
{
    window_driver().flush();
}

bool sdl_grid_size(int *cols, int *rows)
{
    const WindowDriver &d = window_driver();
    if (!d.grid_size)
        return false;
    d.grid_size(cols, rows);
    return true;
}

void sdl_release()
{
    // Nothing to give back when no screen was ever opened.
    if (driver && driver->release)
        driver->release();
}

} // namespace grx
