// sdl.cpp: the window driver. One SDL2 window on the X display shows the
// framebuffer (with the text cursor over it), zoomed by GRX_SCALE (1 to 8);
// only the part changed since it was last shown is copied to the window, and
// only when no key is waiting to be read.
// Keys come from SDL's text input (printable characters, whatever the layout)
// and from key-down events (the special keys), turned into the PC key codes.
#include "grx_private.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up leaves a buffer of the D-Bus library that is never freed;
// it is not ours, so the leak checker of sanitizer builds skips it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace grx {

static SDL_Window *window;
static int scale = 1;
static std::deque<int> pending; // codes of keys already received, in order

[[noreturn]] static void no_window(const char *why)
{
    const char *display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "Cannot open the graphics window on the X display \"%s\" (DISPLAY): %s\n",
                     display, why);
    else
        std::fprintf(stderr, "Cannot open the graphics window: no X display (DISPLAY is not set): %s\n", why);
    std::exit(1);
}

void sdl_set_mode(int width, int height)
{
    if (!window) {
        const char *z = std::getenv("GRX_SCALE");
        if (z && *z) {
            int v = std::atoi(z);
            if (v >= 1 && v <= 8)
                scale = v;
        }
        // Without this SDL falls back to an invisible window when X is missing.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Interrupt and termination end the program as usual.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            no_window(SDL_GetError());
        window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * scale,
                                  height * scale, 0);
        if (!window)
            no_window(SDL_GetError());
        SDL_StartTextInput();
    } else {
        SDL_SetWindowSize(window, width * scale, height * scale);
    }
    // The first surface makes SDL replace the X window: do it before the
    // title goes on, or the icon name would be lost with the old window.
    if (!SDL_GetWindowSurface(window))
        no_window(SDL_GetError());
}

void sdl_set_title(const char *title)
{
    SDL_SetWindowTitle(window, title);
    // SDL names the window but not its icon.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        XSetIconName(info.info.x11.display, info.info.x11.window, title);
        XFlush(info.info.x11.display);
    }
}

void sdl_show_mouse()
{
    SDL_ShowCursor(SDL_ENABLE);
}

// Copies the framebuffer region (x1, y1) .. (x2, y2), x2 and y2 excluded, with
// the cursor over it, into the window surface at the zoom.
static void copy_region(SDL_Surface *surf, int x1, int y1, int x2, int y2)
{
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = SDL_MapRGB(surf->format, ega_rgb[i & 15][0], ega_rgb[i & 15][1], ega_rgb[i & 15][2]);
    const int bpp = surf->format->BytesPerPixel;
    const GrCursor *k = screen.cursor;
    int kx = k ? k->x - k->xhot : 0, ky = k ? k->y - k->yhot : 0;
    std::vector<uint32_t> line(static_cast<size_t>(x2 - x1) * scale);
    SDL_LockSurface(surf);
    for (int y = y1; y < y2; ++y) {
        const uint8_t *in = &screen.pix[static_cast<size_t>(y) * screen.width];
        for (int x = x1; x < x2; ++x) {
            uint32_t v = colour[in[x]];
            for (int s = 0; s < scale; ++s)
                line[static_cast<size_t>(x - x1) * scale + s] = v;
        }
        if (k && y >= ky && y < ky + k->height) {
            for (int x = std::max(x1, kx); x < std::min(x2, kx + k->width); ++x) {
                GrColor c = k->pixels[static_cast<size_t>(y - ky) * k->width + (x - kx)];
                if (c >= 0)
                    for (int s = 0; s < scale; ++s)
                        line[static_cast<size_t>(x - x1) * scale + s] = colour[c & 255];
            }
        }
        for (int s = 0; s < scale; ++s) {
            int oy = y * scale + s;
            if (oy >= surf->h)
                break;
            uint8_t *out = static_cast<uint8_t *>(surf->pixels) + static_cast<size_t>(oy) * surf->pitch;
            int n = std::min(static_cast<int>(line.size()), surf->w - x1 * scale);
            if (n <= 0)
                break;
            if (bpp == 4) {
                std::memcpy(out + static_cast<size_t>(x1) * scale * 4, line.data(), static_cast<size_t>(n) * 4);
            } else {
                for (int i = 0; i < n; ++i) {
                    uint8_t *p = out + static_cast<size_t>(x1 * scale + i) * bpp;
                    uint32_t v = line[i];
                    if (bpp == 2)
                        std::memcpy(p, &v, 2);
                    else if (bpp == 3) {
                        p[0] = v & 0xff;
                        p[1] = (v >> 8) & 0xff;
                        p[2] = (v >> 16) & 0xff;
                    } else
                        *p = static_cast<uint8_t>(v);
                }
            }
        }
    }
    SDL_UnlockSurface(surf);
}

// Shows what changed since the last present (everything when whole is set).
static void present(bool whole)
{
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    if (!surf)
        return;
    if (whole) {
        screen.dirty_x2 = 0;
        mark_dirty(0, 0, screen.width, screen.height);
    }
    if (screen.dirty_x1 >= screen.dirty_x2)
        return;
    copy_region(surf, screen.dirty_x1, screen.dirty_y1, screen.dirty_x2, screen.dirty_y2);
    SDL_Rect r = {screen.dirty_x1 * scale, screen.dirty_y1 * scale, (screen.dirty_x2 - screen.dirty_x1) * scale,
                  (screen.dirty_y2 - screen.dirty_y1) * scale};
    if (whole)
        SDL_UpdateWindowSurface(window);
    else
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
    screen.dirty_x2 = 0;
}

struct KeyCode {
    SDL_Keycode sym;
    int code, shifted; // codes without and with Shift (0: nothing)
};

static const KeyCode special_keys[] = {
    {SDLK_RETURN, 13, 13},    {SDLK_KP_ENTER, 13, 13}, {SDLK_ESCAPE, 27, 27},    {SDLK_BACKSPACE, 8, 8},
    {SDLK_TAB, 9, 271},       {SDLK_DELETE, 127, 127}, {SDLK_INSERT, 338, 338},  {SDLK_HOME, 327, 327},
    {SDLK_UP, 328, 328},      {SDLK_PAGEUP, 329, 329}, {SDLK_LEFT, 331, 331},    {SDLK_RIGHT, 333, 333},
    {SDLK_END, 335, 335},     {SDLK_DOWN, 336, 336},   {SDLK_PAGEDOWN, 337, 337},
    {SDLK_F1, 315, 340},      {SDLK_F2, 316, 341},     {SDLK_F3, 317, 342},      {SDLK_F4, 318, 343},
    {SDLK_F5, 319, 344},      {SDLK_F6, 320, 345},     {SDLK_F7, 321, 346},      {SDLK_F8, 322, 347},
    {SDLK_F9, 323, 348},      {SDLK_F10, 324, 349},
};

// The keypad with NumLock off (with it on, the text input gives the digit).
static const struct {
    SDL_Scancode scan;
    int code;
} keypad_keys[] = {
    {SDL_SCANCODE_KP_7, 327}, {SDL_SCANCODE_KP_8, 328}, {SDL_SCANCODE_KP_9, 329},
    {SDL_SCANCODE_KP_4, 331}, {SDL_SCANCODE_KP_6, 333}, {SDL_SCANCODE_KP_1, 335},
    {SDL_SCANCODE_KP_2, 336}, {SDL_SCANCODE_KP_3, 337}, {SDL_SCANCODE_KP_0, 338},
    {SDL_SCANCODE_KP_PERIOD, 339},
};

// The code of a key-down event, or 0 when it is not a special key.
static int key_down_code(const SDL_KeyboardEvent &k)
{
    for (const auto &p : keypad_keys)
        if (k.keysym.scancode == p.scan) {
            // X queues the text of a keypad key with NumLock on: one code per press.
            SDL_PumpEvents();
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) > 0)
                return 0;
            return p.code;
        }
    for (const KeyCode &s : special_keys)
        if (k.keysym.sym == s.sym)
            return (k.keysym.mod & KMOD_SHIFT) ? s.shifted : s.code;
    return 0;
}

void sdl_flush()
{
    present(false);
}

int sdl_read_key()
{
    while (pending.empty()) {
        // The screen is shown only when no event is waiting, so a burst of
        // typed or repeated keys is worked off without a present per key.
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            present(false);
            if (!SDL_WaitEvent(&e))
                continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            std::exit(0);
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // Every file is written when its operation runs: a close is a normal end.
                std::exit(0);
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                present(true);
                break;
            default:
                break;
            }
            break;
        case SDL_TEXTINPUT:
            for (const char *p = e.text.text; *p; ++p) {
                unsigned char c = static_cast<unsigned char>(*p);
                if (c >= 32 && c <= 126)
                    pending.push_back(c);
            }
            break;
        case SDL_KEYDOWN: {
            int code = key_down_code(e.key);
            if (code)
                pending.push_back(code);
            break;
        }
        default:
            break;
        }
    }
    int code = pending.front();
    pending.pop_front();
    return code;
}

} // namespace grx
