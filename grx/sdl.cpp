// sdl.cpp: the window driver, built as the module grx-sdl.so that window.cpp
// loads when the first window opens (so that runs without a window never load
// SDL2 and X). One SDL2 window on the X display shows the cells of the
// program's screen (with the text cursor over them), each drawn from its
// record with its font, zoomed by GRX_SCALE (1 to 8); only the cells changed
// since the last key are drawn and sent to the window, and only when no key
// is waiting to be read.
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

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif


namespace grx {

static const WindowHost *host; // the program's framebuffer and settings
static SDL_Window *window;
static int scale = 1;
static std::deque<int> pending; // codes of keys already received, in order

// The window surface, as it was at the last present.
static bool shown_valid;           // false: the surface must be written whole
static SDL_Surface *shown_surface; // the surface it describes
static void *shown_pixels;
static int shown_w, shown_h;

static void forget_shown()
{
    shown_valid = false;
}

[[noreturn]] static void no_window(const char *why)
{
    const char *display = std::getenv("DISPLAY");
    if (display && *display)
        std::fprintf(stderr, "Cannot open the graphics window on the X display \"%s\" (DISPLAY): %s\n",
                     grx_shown_text(display).c_str(), grx_shown_text(why).c_str());
    else
        std::fprintf(stderr, "Cannot open the graphics window: no X display (DISPLAY is %s): %s\n",
                     display ? "empty" : "not set", grx_shown_text(why).c_str());
    std::exit(1);
}

static void window_set_mode(int width, int height)
{
    if (!window) {
        scale = host->scale;
        // Without this SDL falls back to an invisible window when X is missing.
        // The override also beats an SDL_VIDEODRIVER of the environment such
        // as dummy or offscreen, which would wait for keys nobody can press.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        // Interrupt and termination end the program as usual.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window surface goes straight to X (through shared memory on a
        // local display): by default SDL would send it through an OpenGL
        // texture, which under a software renderer costs several times more.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    forget_shown();
    // When the surface goes through a texture (SDL_FRAMEBUFFER_ACCELERATION
    // set by the user), the first one makes SDL replace the X window: make it
    // before the title goes on, or the icon name would be lost with the old window.
    if (!SDL_GetWindowSurface(window))
        no_window(SDL_GetError());
}

static void window_set_title(const char *title)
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

static void window_show_mouse()
{
    SDL_ShowCursor(SDL_ENABLE);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GRX_SHUFFLE 1
// The 4-byte pixels of in[0 .. n) (16 at a time; returns how many were done),
// each written zoom times (1 or 2). Each byte of the 16 colours is a table of
// 16 bytes that one byte shuffle looks up for 16 indices at once; the four
// looked-up byte planes are then interleaved into pixels.
__attribute__((target("ssse3"))) static int expand32_shuffle(uint32_t *out, const uint8_t *in, int n,
                                                              const uint32_t *colour, int zoom)
{
    alignas(16) uint8_t plane[4][16];
    for (int c = 0; c < 16; ++c)
        for (int b = 0; b < 4; ++b)
            plane[b][c] = static_cast<uint8_t>(colour[c] >> (8 * b));
    const __m128i t0 = _mm_load_si128(reinterpret_cast<const __m128i *>(plane[0]));
    const __m128i t1 = _mm_load_si128(reinterpret_cast<const __m128i *>(plane[1]));
    const __m128i t2 = _mm_load_si128(reinterpret_cast<const __m128i *>(plane[2]));
    const __m128i t3 = _mm_load_si128(reinterpret_cast<const __m128i *>(plane[3]));
    const __m128i low4 = _mm_set1_epi8(15);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i)), low4);
        __m128i b0 = _mm_shuffle_epi8(t0, x), b1 = _mm_shuffle_epi8(t1, x);
        __m128i b2 = _mm_shuffle_epi8(t2, x), b3 = _mm_shuffle_epi8(t3, x);
        __m128i lo01 = _mm_unpacklo_epi8(b0, b1), hi01 = _mm_unpackhi_epi8(b0, b1);
        __m128i lo23 = _mm_unpacklo_epi8(b2, b3), hi23 = _mm_unpackhi_epi8(b2, b3);
        __m128i p[4] = {_mm_unpacklo_epi16(lo01, lo23), _mm_unpackhi_epi16(lo01, lo23),
                        _mm_unpacklo_epi16(hi01, hi23), _mm_unpackhi_epi16(hi01, hi23)};
        __m128i *o = reinterpret_cast<__m128i *>(out + static_cast<size_t>(i) * zoom);
        if (zoom == 1) {
            for (int q = 0; q < 4; ++q)
                _mm_storeu_si128(o + q, p[q]);
        } else {
            for (int q = 0; q < 4; ++q) {
                _mm_storeu_si128(o + 2 * q, _mm_unpacklo_epi32(p[q], p[q]));
                _mm_storeu_si128(o + 2 * q + 1, _mm_unpackhi_epi32(p[q], p[q]));
            }
        }
    }
    return i;
}
#endif

// Writes the n palette indices in[] as n * scale pixels of 4 bytes.
static void expand32(uint32_t *out, const uint8_t *in, int n, const uint32_t *colour)
{
    int done = 0;
#ifdef GRX_SHUFFLE
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle && scale <= 2)
        done = expand32_shuffle(out, in, n, colour, scale);
    out += static_cast<size_t>(done) * scale;
    in += done;
    n -= done;
#endif
    switch (scale) {
    case 1:
        for (int i = 0; i < n; ++i)
            out[i] = colour[in[i] & 15];
        break;
    case 2:
        for (int i = 0; i < n; ++i) {
            uint32_t v = colour[in[i] & 15];
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        break;
    default:
        for (int i = 0; i < n; ++i) {
            uint32_t v = colour[in[i] & 15];
            for (int s = 0; s < scale; ++s)
                *out++ = v;
        }
        break;
    }
}

// Writes the pixels of framebuffer row y, columns x1 .. x2 (x2 excluded), as
// the palette indices src[x1 .. x2) into the surface at the zoom.
static void put_row(SDL_Surface *surf, const uint32_t *colour, std::vector<uint32_t> &line, const uint8_t *src,
                    int y, int x1, int x2)
{
    const int bpp = surf->format->BytesPerPixel;
    const int want = (x2 - x1) * scale, room = surf->w - x1 * scale;
    const int n = std::min(want, room);
    if (n <= 0)
        return;
    uint8_t *base = static_cast<uint8_t *>(surf->pixels);
    const size_t at = static_cast<size_t>(x1) * scale * bpp;
    int oy = y * scale;
    if (oy >= surf->h)
        return;
    uint8_t *first = base + static_cast<size_t>(oy) * surf->pitch + at;
    if (bpp == 4 && n == want) {
        expand32(reinterpret_cast<uint32_t *>(first), src + x1, x2 - x1, colour);
    } else {
        line.resize(static_cast<size_t>(want));
        expand32(line.data(), src + x1, x2 - x1, colour);
        for (int i = 0; i < n; ++i) {
            uint8_t *p = first + static_cast<size_t>(i) * bpp;
            uint32_t v = line[i];
            if (bpp == 4 || bpp == 2)
                std::memcpy(p, &v, bpp);
            else if (bpp == 3) {
                p[0] = v & 0xff;
                p[1] = (v >> 8) & 0xff;
                p[2] = (v >> 16) & 0xff;
            } else
                *p = static_cast<uint8_t>(v);
        }
    }
    // The zoom repeats the row.
    for (int s = 1; s < scale && oy + s < surf->h; ++s)
        std::memcpy(base + static_cast<size_t>(oy + s) * surf->pitch + at, first, static_cast<size_t>(n) * bpp);
}

// Rectangles of the window changed by a present: bands of changed rows,
// those close together joined, at most max_rects (the last one then grows).
struct Bands {
    std::vector<SDL_Rect> rects;
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0; // the band being gathered (none while x1 >= x2)
};

static void close_band(SDL_Surface *surf, Bands &b)
{
    const int max_rects = 64;
    if (b.x1 >= b.x2)
        return;
    SDL_Rect r = {b.x1 * scale, b.y1 * scale, (b.x2 - b.x1) * scale, (b.y2 - b.y1) * scale};
    r.w = std::min(r.w, surf->w - r.x);
    r.h = std::min(r.h, surf->h - r.y);
    if (r.w > 0 && r.h > 0) {
        if (static_cast<int>(b.rects.size()) < max_rects) {
            b.rects.push_back(r);
        } else {
            SDL_Rect &last = b.rects.back();
            int rx2 = std::max(last.x + last.w, r.x + r.w), ry2 = std::max(last.y + last.h, r.y + r.h);
            last.x = std::min(last.x, r.x);
            last.y = std::min(last.y, r.y);
            last.w = rx2 - last.x;
            last.h = ry2 - last.y;
        }
    }
    b.x2 = b.x1;
}

// Framebuffer pixels x1 .. x2 (excluded) of rows y1 .. y2 (excluded) were sent.
static void add_band(SDL_Surface *surf, Bands &b, int x1, int y1, int x2, int y2)
{
    const int join_gap = 4;
    if (b.x1 < b.x2 && y1 - b.y2 <= join_gap) {
        b.x1 = std::min(b.x1, x1);
        b.x2 = std::max(b.x2, x2);
        b.y2 = std::max(b.y2, y2);
        return;
    }
    close_band(surf, b);
    b.x1 = x1;
    b.x2 = x2;
    b.y1 = y1;
    b.y2 = y2;
}

// The cursor over the pixels (x1, y1) .. (x2, y2) of the screen, x2 and y2
// excluded, in buf: rows of the screen's width from screen row top on.
static void put_cursor(uint8_t *buf, int top, int x1, int y1, int x2, int y2)
{
    const Screen &screen = *host->screen;
    const GrCursor *k = screen.cursor;
    if (!k)
        return;
    const int kx = k->x - k->xhot, ky = k->y - k->yhot;
    for (int y = std::max(y1, ky); y < std::min(y2, ky + k->height); ++y)
        for (int x = std::max(x1, kx); x < std::min(x2, kx + k->width); ++x) {
            GrColor c = k->pixels[static_cast<size_t>(y - ky) * k->width + (x - kx)];
            if (c >= 0)
                buf[static_cast<size_t>(y - top) * screen.width + x] = static_cast<uint8_t>(c & 255);
        }
}

// True when the cursor covers part of the pixels (x1, y1) .. (x2, y2).
static bool cursor_over(int x1, int y1, int x2, int y2)
{
    const GrCursor *k = host->screen->cursor;
    if (!k)
        return false;
    const int kx = k->x - k->xhot, ky = k->y - k->yhot;
    return kx < x2 && kx + k->width > x1 && ky < y2 && ky + k->height > y1;
}

// True when one of the n cell states has CELL_CHANGED (eight at a time).
static bool row_changed(const uint8_t *state, int n)
{
    uint64_t any = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, state + i, 8);
        any |= v;
    }
    any &= CELL_CHANGED * 0x0101010101010101ull;
    for (; i < n; ++i)
        any |= state[i] & CELL_CHANGED;
    return any != 0;
}

// What each cell of the surface shows: its record as last drawn from it.
static std::vector<Cell> shown_cells;
enum { SHOWN_RECORD = 1, SHOWN_CURSOR = 2 };
static std::vector<uint8_t> shown_how; // SHOWN_ bits of each cell
static int shown_cols, shown_rows, shown_cell_w, shown_cell_h;
static unsigned shown_fonts_released;

// Brings the surface up to date with the cells changed since the last
// present (with the cursor over them): each is drawn from its record and
// the font, or taken from the framebuffer when the record cannot draw it;
// the strips outside the grid are taken from the framebuffer where it
// changed. A cell drawn again with the same record is not sent.
static void update_surface(SDL_Surface *surf, Bands &bands)
{
    Screen &screen = *host->screen;
    uint32_t colour[16];
    for (int i = 0; i < 16; ++i)
        colour[i] = SDL_MapRGB(surf->format, host->ega_rgb[i][0], host->ega_rgb[i][1], host->ega_rgb[i][2]);
    const int W = screen.width, w = screen.cell_w, h = screen.cell_h;
    const size_t n = static_cast<size_t>(screen.cols) * screen.rows;
    if (!shown_valid || shown_cells.size() != n || shown_cols != screen.cols || shown_rows != screen.rows ||
        shown_cell_w != w || shown_cell_h != h || shown_fonts_released != screen.fonts_released) {
        shown_cells.assign(n, Cell());
        shown_how.assign(n, 0);
        shown_cols = screen.cols;
        shown_rows = screen.rows;
        shown_cell_w = w;
        shown_cell_h = h;
        shown_fonts_released = screen.fonts_released;
        shown_valid = false;
    }
    // One row of cells at a time is drawn into strip, then sent.
    static std::vector<uint8_t> strip;
    strip.resize(static_cast<size_t>(W) * h);
    std::vector<uint32_t> line;
    SDL_LockSurface(surf);
    for (int r = 0; r < screen.rows; ++r) {
        if (shown_valid && !row_changed(&screen.cell_state[static_cast<size_t>(r) * screen.cols], screen.cols))
            continue;
        const int y0 = r * h;
        int run = -1, band_x1 = 0, band_x2 = 0;
        for (int c = 0; c <= screen.cols; ++c) {
            bool redo = false;
            if (c < screen.cols) {
                const size_t i = static_cast<size_t>(r) * screen.cols + c;
                const uint8_t st = screen.cell_state[i];
                const int x0 = c * w;
                const bool over = cursor_over(x0, y0, x0 + w, y0 + h);
                redo = !shown_valid ||
                       ((st & CELL_CHANGED) && ((st & CELL_PIXELS) || !(shown_how[i] & SHOWN_RECORD) || over ||
                                                (shown_how[i] & SHOWN_CURSOR) || screen.cells[i] != shown_cells[i]));
                if (redo) {
                    uint8_t *at = &strip[x0];
                    if (st & CELL_PIXELS) {
                        for (int y = 0; y < h; ++y)
                            std::memcpy(at + static_cast<size_t>(y) * W,
                                        &screen.pix[static_cast<size_t>(y0 + y) * W + x0], static_cast<size_t>(w));
                    } else {
                        draw_cell(screen, r, c, at, W);
                    }
                    if (over)
                        put_cursor(strip.data(), y0, x0, y0, x0 + w, y0 + h);
                    shown_cells[i] = screen.cells[i];
                    shown_how[i] = static_cast<uint8_t>(((st & CELL_PIXELS) ? 0 : SHOWN_RECORD) |
                                                        (over ? SHOWN_CURSOR : 0));
                }
                screen.cell_state[i] = static_cast<uint8_t>(st & ~CELL_CHANGED);
            }
            if (redo && run < 0)
                run = c;
            if (!redo && run >= 0) {
                // Cells run .. c - 1 of the row go to the surface.
                for (int y = 0; y < h; ++y)
                    put_row(surf, colour, line, &strip[static_cast<size_t>(y) * W], y0 + y, run * w, c * w);
                if (band_x1 >= band_x2)
                    band_x1 = run * w;
                band_x2 = c * w;
                run = -1;
            }
        }
        if (band_x1 < band_x2)
            add_band(surf, bands, band_x1, y0, band_x2, y0 + h);
    }
    // The strips right of and below the grid, a row at a time.
    const int grid_w = screen.cols * w, grid_h = screen.rows * h;
    const int strips[2][4] = {{grid_w, 0, W, grid_h}, {0, grid_h, W, screen.height}};
    for (const auto &part : strips) {
        int x1 = part[0], y1 = part[1], x2 = part[2], y2 = part[3];
        if (shown_valid) {
            x1 = std::max(x1, screen.dirty_x1);
            y1 = std::max(y1, screen.dirty_y1);
            x2 = std::min(x2, screen.dirty_x2);
            y2 = std::min(y2, screen.dirty_y2);
        }
        if (x1 >= x2 || y1 >= y2)
            continue;
        for (int y = y1; y < y2; ++y) {
            std::memcpy(&strip[x1], &screen.pix[static_cast<size_t>(y) * W + x1], static_cast<size_t>(x2 - x1));
            put_cursor(strip.data(), y, x1, y, x2, y + 1);
            put_row(surf, colour, line, strip.data(), y, x1, x2);
        }
        add_band(surf, bands, x1, y1, x2, y2);
    }
    close_band(surf, bands);
    SDL_UnlockSurface(surf);
}

// Shows what changed since the last present; with whole set, sends the whole
// surface to the window (after it was exposed).
static void present(bool whole)
{
    Screen &screen = *host->screen;
    SDL_Surface *surf = SDL_GetWindowSurface(window);
    if (!surf)
        return;
    if (surf != shown_surface || surf->pixels != shown_pixels || surf->w != shown_w || surf->h != shown_h) {
        shown_surface = surf;
        shown_pixels = surf->pixels;
        shown_w = surf->w;
        shown_h = surf->h;
        shown_valid = false;
    }
    // A new surface holds nothing yet: all of it is written and sent.
    if (!shown_valid)
        whole = true;
    Bands bands;
    update_surface(surf, bands);
    screen.dirty_x2 = 0;
    shown_valid = true;
    if (whole)
        SDL_UpdateWindowSurface(window);
    else if (!bands.rects.empty())
        SDL_UpdateWindowSurfaceRects(window, bands.rects.data(), static_cast<int>(bands.rects.size()));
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
            // X queues the text of a keypad key with NumLock on right behind
            // its key-down: one code per press. Only the next event counts, so
            // the text of keys typed after it does not swallow the keypad key.
            SDL_PumpEvents();
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 &&
                next.type == SDL_TEXTINPUT)
                return 0;
            return p.code;
        }
    for (const KeyCode &s : special_keys)
        if (k.keysym.sym == s.sym)
            return (k.keysym.mod & KMOD_SHIFT) ? s.shifted : s.code;
    return 0;
}

static void window_flush()
{
    present(false);
}

static int window_read_key(bool)
{
    while (pending.empty()) {
        // The screen is shown only when no event is waiting, so a burst of
        // typed or repeated keys is worked off without a present per key.
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            present(false);
            if (!SDL_WaitEvent(&e)) {
                std::fprintf(stderr, "The graphics window no longer answers: %s\n",
                             grx_shown_text(SDL_GetError()).c_str());
                std::exit(1);
            }
        }
        switch (e.type) {
        case SDL_QUIT:
            std::exit(0);
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                // Every file is written when its operation runs: a close is a normal end.
                std::exit(0);
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // SDL makes a new surface for the new size.
                forget_shown();
                present(true);
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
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

// The module's entry: the driver's operations over the host's framebuffer, or
// null when the host was built with another interface.
extern "C" __attribute__((visibility("default"))) const grx::WindowDriver *
grx_window_driver(const grx::WindowHost *from)
{
    static const grx::WindowDriver driver = {grx::window_set_mode, grx::window_set_title, grx::window_show_mouse,
                                             grx::window_read_key, grx::window_flush, nullptr, nullptr};
    if (!from || from->version != grx::WINDOW_INTERFACE)
        return nullptr;
    grx::host = from;
    return &driver;
}
