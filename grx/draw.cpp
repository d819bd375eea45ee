// draw.cpp: the framebuffer of palette indices and everything drawn into it
// (strings, boxes, lines, cleared contexts), the per-cell record that the
// screen dump reads, and the text cursor shown over the framebuffer.
// Drivers (sdl.cpp, keys.cpp) only present the framebuffer and read keys.
#include "grx_private.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace grx {

Screen screen;

const uint8_t ega_rgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},   {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},  {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

// GRX_DRIVER names the driver: window (or sdl), terminal or memory. Unset or
// empty, it is the terminal when there is no X display (DISPLAY unset or
// empty) and standard input and output are terminals, else the window.
void choose_driver()
{
    if (screen.driver_chosen)
        return;
    const char *d = std::getenv("GRX_DRIVER");
    if (d && *d) {
        if (std::strcmp(d, "memory") == 0) {
            screen.memory = true;
        } else if (std::strcmp(d, "terminal") == 0) {
            screen.terminal = true;
        } else if (std::strcmp(d, "window") != 0 && std::strcmp(d, "sdl") != 0) {
            std::fprintf(stderr, "GRX_DRIVER=%s: unknown graphics driver (window, terminal or memory)\n",
                         grx_shown_text(d).c_str());
            std::exit(1);
        }
    } else {
        const char *display = std::getenv("DISPLAY");
        screen.terminal = (!display || !*display) && ::isatty(0) && ::isatty(1);
    }
    screen.driver_chosen = true;
}

void mark_dirty(int x1, int y1, int x2, int y2)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screen.width);
    y2 = std::min(y2, screen.height);
    if (x1 >= x2 || y1 >= y2)
        return;
    if (screen.dirty_x1 >= screen.dirty_x2) {
        screen.dirty_x1 = x1;
        screen.dirty_y1 = y1;
        screen.dirty_x2 = x2;
        screen.dirty_y2 = y2;
        return;
    }
    screen.dirty_x1 = std::min(screen.dirty_x1, x1);
    screen.dirty_y1 = std::min(screen.dirty_y1, y1);
    screen.dirty_x2 = std::max(screen.dirty_x2, x2);
    screen.dirty_y2 = std::max(screen.dirty_y2, y2);
}

// The cell grid follows the screen size and the cell size.
static void reset_cells()
{
    screen.cols = screen.cell_w > 0 ? screen.width / screen.cell_w : 0;
    screen.rows = screen.cell_h > 0 ? screen.height / screen.cell_h : 0;
    screen.cells.assign(static_cast<size_t>(screen.cols) * screen.rows, Cell());
}

// Cells lying wholly inside the pixel rectangle (x2, y2 excluded) become blank.
static void blank_cells(int x1, int y1, int x2, int y2, GrColor bg)
{
    if (screen.cols == 0)
        return;
    int c1 = (x1 + screen.cell_w - 1) / screen.cell_w, c2 = x2 / screen.cell_w;
    int r1 = (y1 + screen.cell_h - 1) / screen.cell_h, r2 = y2 / screen.cell_h;
    c2 = std::min(c2, screen.cols);
    r2 = std::min(r2, screen.rows);
    Cell blank;
    blank.fg = blank.bg = static_cast<unsigned char>(bg & 0xff);
    for (int r = r1; r < r2; ++r)
        for (int c = c1; c < c2; ++c)
            screen.cells[static_cast<size_t>(r) * screen.cols + c] = blank;
}

static void set_pixel(int x, int y, GrColor c)
{
    const GrContext &k = screen.current;
    if (x < 0 || y < 0 || x >= k.width || y >= k.height)
        return;
    screen.pix[static_cast<size_t>(y + k.y) * screen.width + x + k.x] = static_cast<uint8_t>(c);
}

} // namespace grx

using namespace grx;

int GrSetMode(GrGraphicsMode mode, int width, int height, GrColor)
{
    choose_driver();
    if (mode != GR_width_height_color_graphics || width <= 0 || height <= 0)
        width = height = 0;
    if (!screen.memory && width > 0)
        sdl_set_mode(width, height);
    screen.width = width;
    screen.height = height;
    screen.pix.assign(static_cast<size_t>(width) * height, 0);
    screen.full = GrContext();
    screen.full.width = width;
    screen.full.height = height;
    screen.current = screen.full;
    if (screen.cursor)
        screen.cursor->shown = false;
    screen.cursor = nullptr;
    reset_cells();
    screen.dirty_x2 = 0;
    mark_dirty(0, 0, width, height);
    return 1;
}

void GrSetWindowTitle(const char *title)
{
    screen.title = title ? title : "";
    if (!screen.memory && screen.width > 0)
        sdl_set_title(screen.title.c_str());
}

GrColor *GrAllocEgaColors(void)
{
    static GrColor table[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return table;
}

int GrScreenX(void) { return screen.width; }
int GrScreenY(void) { return screen.height; }

void GrDrawString(const void *text, int length, int x, int y, const GrTextOption *opt)
{
    if (!opt || !opt->txo_font || !text || screen.width == 0)
        return;
    GrFont *font = opt->txo_font;
    if (font->builtin > 0)
        load_builtin(font);
    const unsigned char *s = static_cast<const unsigned char *>(text);
    const int fw = font->width, fh = font->height;
    const uint8_t fg = static_cast<uint8_t>(opt->txo_fgcolor), bg = static_cast<uint8_t>(opt->txo_bgcolor);
    const GrContext &k = screen.current;
    for (int i = 0; i < length; ++i) {
        int gx = x + i * fw;
        if (gx >= k.width)
            break;
        if (gx + fw <= 0)
            continue;
        int code = s[i] - font->minchar;
        const unsigned char *glyph = nullptr;
        if (code >= 0 && code < font->numchars)
            glyph = &font->bits[static_cast<size_t>(code) * fw * fh];
        int col0 = std::max(0, -gx), col1 = std::min(fw, k.width - gx);
        int row0 = std::max(0, -y), row1 = std::min(fh, k.height - y);
        for (int r = row0; r < row1; ++r) {
            uint8_t *out = &screen.pix[static_cast<size_t>(y + r + k.y) * screen.width + k.x + gx];
            if (glyph) {
                const unsigned char *g = glyph + r * fw;
                for (int c = col0; c < col1; ++c)
                    out[c] = g[c] ? fg : bg;
            } else {
                std::memset(out + col0, bg, col1 - col0);
            }
        }
        // The dump's record: the cell holding the glyph's top-left pixel.
        int sx = gx + k.x, sy = y + k.y;
        if (screen.cols > 0 && sx >= 0 && sy >= 0) {
            int c = sx / screen.cell_w, r = sy / screen.cell_h;
            if (c < screen.cols && r < screen.rows) {
                Cell &cell = screen.cells[static_cast<size_t>(r) * screen.cols + c];
                cell.ch = s[i];
                cell.fg = fg;
                cell.bg = bg;
            }
        }
    }
    mark_dirty(k.x + x, k.y + y, k.x + x + length * fw, k.y + y + fh);
}

GrContext *GrCreateSubContext(int x1, int y1, int x2, int y2, const GrContext *parent,
                              GrContext *where)
{
    const GrContext &p = parent ? *parent : screen.full;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, p.width - 1);
    y2 = std::min(y2, p.height - 1);
    GrContext *ctx = where ? where : new GrContext;
    ctx->x = p.x + x1;
    ctx->y = p.y + y1;
    ctx->width = std::max(0, x2 - x1 + 1);
    ctx->height = std::max(0, y2 - y1 + 1);
    return ctx;
}

void GrSetContext(const GrContext *ctx)
{
    screen.current = ctx ? *ctx : screen.full;
}

void GrDestroyContext(GrContext *ctx)
{
    delete ctx;
}

void GrClearContext(GrColor bg)
{
    const GrContext &k = screen.current;
    if (k.width <= 0 || k.height <= 0 || screen.width == 0)
        return;
    for (int r = 0; r < k.height; ++r)
        std::memset(&screen.pix[static_cast<size_t>(k.y + r) * screen.width + k.x],
                    static_cast<uint8_t>(bg), k.width);
    blank_cells(k.x, k.y, k.x + k.width, k.y + k.height, bg);
    mark_dirty(k.x, k.y, k.x + k.width, k.y + k.height);
}

void GrLine(int x1, int y1, int x2, int y2, GrColor c)
{
    if (screen.width == 0)
        return;
    // Bresenham: every pixel of the line, both ends included.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy, x = x1, y = y1;
    for (;;) {
        set_pixel(x, y, c);
        if (x == x2 && y == y2)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    const GrContext &k = screen.current;
    mark_dirty(k.x + std::min(x1, x2), k.y + std::min(y1, y2), k.x + std::max(x1, x2) + 1,
               k.y + std::max(y1, y2) + 1);
}

void GrBox(int x1, int y1, int x2, int y2, GrColor c)
{
    GrLine(x1, y1, x2, y1, c);
    GrLine(x2, y1, x2, y2, c);
    GrLine(x2, y2, x1, y2, c);
    GrLine(x1, y2, x1, y1, c);
}

GrColor GrPixel(int x, int y)
{
    const GrContext &k = screen.current;
    if (x < 0 || y < 0 || x >= k.width || y >= k.height)
        return -1;
    return screen.pix[static_cast<size_t>(y + k.y) * screen.width + x + k.x];
}

GrCursor *GrBuildCursor(char *pixels, int pitch, int w, int h, int xo, int yo,
                        const GrColorTableP colours)
{
    GrCursor *cursor = new GrCursor;
    cursor->width = std::max(w, 0);
    cursor->height = std::max(h, 0);
    cursor->xhot = xo;
    cursor->yhot = yo;
    cursor->pixels.assign(static_cast<size_t>(cursor->width) * cursor->height, -1);
    long n = colours ? colours[0] : 0;
    for (int r = 0; r < cursor->height; ++r)
        for (int c = 0; c < cursor->width; ++c) {
            int v = static_cast<unsigned char>(pixels[r * pitch + c]);
            if (v > 0 && v <= n)
                cursor->pixels[static_cast<size_t>(r) * cursor->width + c] = colours[v];
        }
    return cursor;
}

static void mark_cursor(const GrCursor *cursor)
{
    int x = cursor->x - cursor->xhot, y = cursor->y - cursor->yhot;
    mark_dirty(x, y, x + cursor->width, y + cursor->height);
}

void GrDestroyCursor(GrCursor *cursor)
{
    if (!cursor)
        return;
    GrEraseCursor(cursor);
    delete cursor;
}

void GrMoveCursor(GrCursor *cursor, int x, int y)
{
    if (!cursor)
        return;
    if (cursor->shown)
        mark_cursor(cursor);
    cursor->x = x;
    cursor->y = y;
    if (cursor->shown)
        mark_cursor(cursor);
}

void GrDisplayCursor(GrCursor *cursor)
{
    if (!cursor)
        return;
    // One text cursor is shown at a time.
    if (screen.cursor && screen.cursor != cursor)
        GrEraseCursor(screen.cursor);
    cursor->shown = true;
    screen.cursor = cursor;
    mark_cursor(cursor);
}

void GrEraseCursor(GrCursor *cursor)
{
    if (!cursor || !cursor->shown)
        return;
    cursor->shown = false;
    if (screen.cursor == cursor)
        screen.cursor = nullptr;
    mark_cursor(cursor);
}

void GrMouseDisplayCursor(void)
{
    if (!screen.memory && screen.width > 0)
        sdl_show_mouse();
}

static int read_key(bool resize)
{
    choose_driver();
    if (screen.memory || screen.width == 0)
        return memory_read_key(resize);
    return sdl_read_key(resize);
}

int GrKeyRead(void)
{
    return read_key(false);
}

int grx_read_key_or_resize(void)
{
    return read_key(true);
}

bool grx_terminal_size(int *cols, int *rows)
{
    choose_driver();
    int c = 0, r = 0;
    bool follows = screen.memory ? memory_grid_size(&c, &r) : screen.terminal ? sdl_grid_size(&c, &r) : false;
    if (!follows)
        return false;
    *cols = std::min(std::max(c, GRX_MIN_COLS), GRX_MAX_COLS);
    *rows = std::min(std::max(r, GRX_MIN_ROWS), GRX_MAX_ROWS);
    return true;
}

void grx_release(void)
{
    if (screen.driver_chosen && screen.terminal)
        sdl_release();
}

void grx_set_cells(int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    screen.cell_w = w;
    screen.cell_h = h;
    reset_cells();
}

GrColor grx_shown_pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
        return -1;
    const GrCursor *k = screen.cursor;
    if (k) {
        int cx = x - (k->x - k->xhot), cy = y - (k->y - k->yhot);
        if (cx >= 0 && cy >= 0 && cx < k->width && cy < k->height) {
            GrColor c = k->pixels[static_cast<size_t>(cy) * k->width + cx];
            if (c >= 0)
                return c;
        }
    }
    return screen.pix[static_cast<size_t>(y) * screen.width + x];
}

std::string grx_dump_text(void)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "title " + screen.title + "\n";
    char line[96];
    std::snprintf(line, sizeof line, "cells %dx%d font %dx%d\n", screen.cols, screen.rows,
                  screen.cell_w, screen.cell_h);
    out += line;
    const GrCursor *k = screen.cursor;
    if (k && screen.cols > 0) {
        int x = k->x - k->xhot, y = k->y - k->yhot;
        std::snprintf(line, sizeof line, "cursor %d %d\n", y / screen.cell_h + 1, x / screen.cell_w + 1);
        out += line;
    } else {
        out += "cursor none\n";
    }
    for (int part = 0; part < 3; ++part) {
        out += part == 0 ? "text\n" : part == 1 ? "fg\n" : "bg\n";
        for (int r = 0; r < screen.rows; ++r) {
            for (int c = 0; c < screen.cols; ++c) {
                const Cell &cell = screen.cells[static_cast<size_t>(r) * screen.cols + c];
                if (part == 0)
                    out += cell.ch >= 32 && cell.ch <= 126 ? static_cast<char>(cell.ch) : '?';
                else
                    out += hex[(part == 1 ? cell.fg : cell.bg) & 15];
            }
            out += '\n';
        }
    }
    return out;
}

void grx_flush(void)
{
    if (!screen.memory && screen.width > 0)
        sdl_flush();
}

const char *grx_driver_name(void)
{
    choose_driver();
    return screen.memory ? "memory" : screen.terminal ? "terminal" : "sdl";
}
