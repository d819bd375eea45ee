// draw.cpp: everything drawn on the screen (strings, boxes, lines, cleared
// contexts) kept as the record of each cell (character, font, colours, the
// frames and rules through it) where it can be, and as pixels of the
// framebuffer of palette indices where it cannot; the text cursor shown over
// them. The dump reads the records; the drivers (sdl.cpp, terminal.cpp,
// keys.cpp) show the cells changed since they last showed them, and read keys.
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

// ---- the cells and the framebuffer ----
//
// Every drawing goes to the cells' records where it can: a glyph of the
// grid's font on the grid, a clear of whole cells, a frame or rule line
// from the centre of a cell to its side or through it. The framebuffer of
// such a cell is drawn from its record only when it is read (CELL_STALE).
// Anything else is drawn into the framebuffer, in the cells it covers
// (CELL_PIXELS); a cell whose pixels still are what its record draws goes
// back to its record at the end of the drawing.

static size_t cell_index(int r, int c)
{
    return static_cast<size_t>(r) * screen.cols + c;
}

// The framebuffer of cell i brought up to date with its record.
static void cell_to_framebuffer(size_t i)
{
    if (!(screen.cell_state[i] & CELL_STALE))
        return;
    const int r = static_cast<int>(i / screen.cols), c = static_cast<int>(i % screen.cols);
    draw_cell(screen, r, c, &screen.pix[static_cast<size_t>(r) * screen.cell_h * screen.width + c * screen.cell_w],
              screen.width);
    screen.cell_state[i] &= ~CELL_STALE;
}

void draw_all_cells()
{
    for (size_t i = 0; i < screen.cell_state.size(); ++i)
        cell_to_framebuffer(i);
}

// The record of cell (r, c), about to be given a whole new picture.
static Cell &whole_cell(int r, int c)
{
    size_t i = cell_index(r, c);
    screen.cell_state[i] = CELL_STALE | CELL_CHANGED;
    return screen.cells[i];
}

// Cells drawn as pixels during the drawing under way that were drawn from
// their record before it (check_pixels compares them at its end).
static std::vector<size_t> to_check;

// Cell i is about to be drawn into pixel by pixel.
static void cell_as_pixels(size_t i)
{
    uint8_t &st = screen.cell_state[i];
    if (!(st & CELL_PIXELS)) {
        cell_to_framebuffer(i);
        st |= CELL_PIXELS;
        to_check.push_back(i);
    }
    st |= CELL_CHANGED;
}

// The cells under the pixels (x1, y1) .. (x2, y2) of the screen, x2 and y2
// excluded, about to be drawn into pixel by pixel.
static void pixels_ahead(int x1, int y1, int x2, int y2)
{
    if (screen.cols == 0 || x1 >= x2 || y1 >= y2)
        return;
    const int c2 = std::min((x2 - 1) / screen.cell_w + 1, screen.cols);
    const int r2 = std::min((y2 - 1) / screen.cell_h + 1, screen.rows);
    for (int r = y1 / screen.cell_h; r < r2; ++r)
        for (int c = x1 / screen.cell_w; c < c2; ++c)
            cell_as_pixels(cell_index(r, c));
}

// The end of a drawing: each cell drawn as pixels whose picture is still
// the one its record gives goes back to its record.
static void check_pixels()
{
    static std::vector<uint8_t> picture;
    const int w = screen.cell_w, h = screen.cell_h;
    picture.resize(static_cast<size_t>(w) * h);
    for (size_t i : to_check) {
        if (!(screen.cell_state[i] & CELL_PIXELS))
            continue;
        const int r = static_cast<int>(i / screen.cols), c = static_cast<int>(i % screen.cols);
        draw_cell(screen, r, c, picture.data(), w);
        const uint8_t *at = &screen.pix[static_cast<size_t>(r) * h * screen.width + c * w];
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            same = std::memcmp(at + static_cast<size_t>(y) * screen.width, &picture[static_cast<size_t>(y) * w],
                               static_cast<size_t>(w)) == 0;
        if (same)
            screen.cell_state[i] &= ~CELL_PIXELS;
    }
    to_check.clear();
}

// The cells under the pixels (x1, y1) .. (x2, y2), x2 and y2 excluded, are
// to be shown again (the cursor moved over them).
static void cells_changed(int x1, int y1, int x2, int y2)
{
    if (screen.cols == 0)
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, screen.cols * screen.cell_w);
    y2 = std::min(y2, screen.rows * screen.cell_h);
    if (x1 >= x2 || y1 >= y2)
        return;
    for (int r = y1 / screen.cell_h; r <= (y2 - 1) / screen.cell_h; ++r)
        for (int c = x1 / screen.cell_w; c <= (x2 - 1) / screen.cell_w; ++c)
            screen.cell_state[cell_index(r, c)] |= CELL_CHANGED;
}

void forget_font(const GrFont *font)
{
    ++screen.fonts_released;
    for (size_t i = 0; i < screen.cells.size(); ++i)
        if (screen.cells[i].font == font) {
            cell_to_framebuffer(i);
            screen.cell_state[i] |= CELL_PIXELS;
            screen.cells[i].font = nullptr;
        }
}

// The cell grid follows the screen size and the cell size; every cell is
// blank. With keep set the framebuffer keeps its picture (brought up to
// date by the caller), which the cells then hold as pixels where it is not blank.
static void reset_cells(bool keep)
{
    screen.cols = screen.cell_w > 0 ? screen.width / screen.cell_w : 0;
    screen.rows = screen.cell_h > 0 ? screen.height / screen.cell_h : 0;
    const size_t n = static_cast<size_t>(screen.cols) * screen.rows;
    screen.cells.assign(n, Cell());
    screen.cell_state.assign(n, keep ? CELL_PIXELS | CELL_CHANGED : CELL_CHANGED);
    if (!keep)
        return;
    for (size_t i = 0; i < n; ++i)
        to_check.push_back(i);
    check_pixels();
}

// A pixel of the screen (inside the current context) drawn as a pixel.
static void plot(int x, int y, uint8_t c)
{
    if (x < screen.cols * screen.cell_w && y < screen.rows * screen.cell_h)
        cell_as_pixels(cell_index(y / screen.cell_h, x / screen.cell_w));
    screen.pix[static_cast<size_t>(y) * screen.width + x] = c;
}

// Pixels lo .. hi (offsets along the cell, both included) of a horizontal
// or vertical line through cell (r, c), at offset across the other way. A
// line through the centre gives the cell its marks; one that runs to the
// centre or the cell's side in each direction is the record's alone.
static void line_through_cell(int r, int c, bool horizontal, int lo, int hi, int across, uint8_t colour)
{
    const int w = screen.cell_w, h = screen.cell_h;
    const int centre = horizontal ? w - w / 2 : h - h / 2;
    const int length = horizontal ? w : h;
    const bool through = w >= 2 && h >= 2 && across == (horizontal ? h - h / 2 : w - w / 2) && lo <= centre &&
                         hi >= centre;
    const bool fits = through && (lo == 0 || lo == centre) && (hi == length - 1 || hi == centre);
    const size_t i = cell_index(r, c);
    if (fits && !(screen.cell_state[i] & CELL_PIXELS)) {
        screen.cell_state[i] |= CELL_STALE | CELL_CHANGED;
    } else {
        cell_as_pixels(i);
        const int x0 = c * w, y0 = r * h;
        for (int k = lo; k <= hi; ++k) {
            int x = x0 + (horizontal ? k : across), y = y0 + (horizontal ? across : k);
            screen.pix[static_cast<size_t>(y) * screen.width + x] = colour;
        }
    }
    if (!through)
        return;
    Cell &cell = screen.cells[i];
    const int before = horizontal ? SIDE_LEFT : SIDE_UP, after = horizontal ? SIDE_RIGHT : SIDE_DOWN;
    if (lo < centre) {
        cell.lines |= 1 << before;
        cell.side[before] = colour;
    }
    if (hi > centre) {
        cell.lines |= 1 << after;
        cell.side[after] = colour;
    }
    cell.lines |= LINE_CENTRE;
    cell.centre = colour;
}

// A horizontal or vertical line of the screen, from (x, y) for n pixels
// right or down, already cut to the current context.
static void straight_line(int x, int y, int n, bool horizontal, uint8_t colour)
{
    const int grid_w = screen.cols * screen.cell_w, grid_h = screen.rows * screen.cell_h;
    const int cell = horizontal ? screen.cell_w : screen.cell_h;
    int at = horizontal ? x : y;
    const int end = at + n; // excluded
    while (at < end) {
        const int px = horizontal ? at : x, py = horizontal ? y : at;
        if (px >= grid_w || py >= grid_h) {
            plot(px, py, colour);
            ++at;
            continue;
        }
        const int first = at - at % cell, last = std::min(end - 1, first + cell - 1);
        line_through_cell(py / screen.cell_h, px / screen.cell_w, horizontal, at - first, last - first,
                          horizontal ? py % screen.cell_h : px % screen.cell_w, colour);
        at = last + 1;
    }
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
    // The old cells go with the old picture.
    screen.cells.clear();
    screen.cell_state.clear();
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
    reset_cells(false);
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
    const int cw = screen.cell_w, ch = screen.cell_h;
    const uint8_t fg = static_cast<uint8_t>(opt->txo_fgcolor), bg = static_cast<uint8_t>(opt->txo_bgcolor);
    const GrContext &k = screen.current;
    // Glyphs of the grid's font that fall on the grid are their cell's record.
    const bool grid_font = screen.cols > 0 && fw == cw && fh == ch && y >= 0 && y + fh <= k.height &&
                           (k.y + y) % ch == 0 && (k.y + y) / ch < screen.rows;
    for (int i = 0; i < length; ++i) {
        int gx = x + i * fw;
        if (gx >= k.width)
            break;
        if (gx + fw <= 0)
            continue;
        int sx = gx + k.x, sy = y + k.y;
        if (grid_font && gx >= 0 && gx + fw <= k.width && sx % cw == 0 && sx / cw < screen.cols) {
            Cell &cell = whole_cell(sy / ch, sx / cw);
            cell = Cell();
            cell.font = font;
            cell.ch = s[i];
            cell.fg = fg;
            cell.bg = bg;
            continue;
        }
        int code = s[i] - font->minchar;
        const unsigned char *glyph = nullptr;
        if (code >= 0 && code < font->numchars)
            glyph = &font->bits[static_cast<size_t>(code) * fw * fh];
        int col0 = std::max(0, -gx), col1 = std::min(fw, k.width - gx);
        int row0 = std::max(0, -y), row1 = std::min(fh, k.height - y);
        pixels_ahead(sx + col0, sy + row0, sx + col1, sy + row1);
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
        // The dump's record: the cell holding the glyph's top-left pixel,
        // whose picture stays the framebuffer's.
        if (screen.cols > 0 && sx >= 0 && sy >= 0) {
            int c = sx / cw, r = sy / ch;
            if (c < screen.cols && r < screen.rows) {
                cell_as_pixels(cell_index(r, c));
                Cell &cell = screen.cells[cell_index(r, c)];
                cell = Cell();
                cell.font = font;
                cell.ch = s[i];
                cell.fg = fg;
                cell.bg = bg;
            }
        }
    }
    check_pixels();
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
    const uint8_t colour = static_cast<uint8_t>(bg);
    const int cw = screen.cell_w, ch = screen.cell_h;
    const int x1 = k.x, y1 = k.y, x2 = k.x + k.width, y2 = k.y + k.height;
    // The cells wholly inside become blank; the others it reaches are drawn as pixels.
    int c1 = 0, c2 = 0, r1 = 0, r2 = 0;
    if (screen.cols > 0) {
        c1 = (x1 + cw - 1) / cw;
        c2 = std::min(x2 / cw, screen.cols);
        r1 = (y1 + ch - 1) / ch;
        r2 = std::min(y2 / ch, screen.rows);
    }
    const bool whole = c1 < c2 && r1 < r2;
    if (screen.cols > 0) {
        const int pc2 = std::min((x2 - 1) / cw + 1, screen.cols), pr2 = std::min((y2 - 1) / ch + 1, screen.rows);
        for (int r = y1 / ch; r < pr2; ++r)
            for (int c = x1 / cw; c < pc2; ++c) {
                if (whole && r >= r1 && r < r2 && c >= c1 && c < c2)
                    continue;
                size_t i = cell_index(r, c);
                cell_as_pixels(i);
                // Its lines go when their centre is cleared.
                const int cx = c * cw + cw - cw / 2, cy = r * ch + ch - ch / 2;
                if (cx >= x1 && cx < x2 && cy >= y1 && cy < y2) {
                    Cell &cell = screen.cells[i];
                    const Cell was = cell;
                    cell = Cell();
                    cell.font = was.font;
                    cell.ch = was.ch;
                    cell.fg = was.fg;
                    cell.bg = was.bg;
                }
            }
    }
    for (int y = y1; y < y2; ++y) {
        uint8_t *row = &screen.pix[static_cast<size_t>(y) * screen.width];
        if (whole && y >= r1 * ch && y < r2 * ch) {
            std::memset(row + x1, colour, static_cast<size_t>(c1 * cw - x1));
            std::memset(row + c2 * cw, colour, static_cast<size_t>(x2 - c2 * cw));
        } else {
            std::memset(row + x1, colour, static_cast<size_t>(x2 - x1));
        }
    }
    for (int r = r1; r < r2; ++r)
        for (int c = c1; c < c2; ++c) {
            Cell &cell = whole_cell(r, c);
            cell = Cell();
            cell.fg = cell.bg = colour;
        }
    check_pixels();
    mark_dirty(x1, y1, x2, y2);
}

void GrLine(int x1, int y1, int x2, int y2, GrColor c)
{
    if (screen.width == 0)
        return;
    const GrContext &k = screen.current;
    const uint8_t colour = static_cast<uint8_t>(c);
    if (x1 == x2 || y1 == y2) {
        // Frames and rules: along the cells, cut to the context.
        const bool horizontal = y1 == y2 && x1 != x2;
        int lo = horizontal ? std::min(x1, x2) : std::min(y1, y2);
        int hi = horizontal ? std::max(x1, x2) : std::max(y1, y2);
        const int across = horizontal ? y1 : x1;
        lo = std::max(lo, 0);
        hi = std::min(hi, (horizontal ? k.width : k.height) - 1);
        if (across >= 0 && across < (horizontal ? k.height : k.width) && lo <= hi) {
            if (horizontal)
                straight_line(k.x + lo, k.y + across, hi - lo + 1, true, colour);
            else
                straight_line(k.x + across, k.y + lo, hi - lo + 1, false, colour);
        }
    } else {
        // Bresenham: every pixel of the line, both ends included.
        int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
        int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
        int err = dx + dy, x = x1, y = y1;
        for (;;) {
            if (x >= 0 && y >= 0 && x < k.width && y < k.height)
                plot(x + k.x, y + k.y, colour);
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
    }
    check_pixels();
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

// A pixel of the screen's framebuffer, its cell drawn first if it is behind.
static uint8_t framebuffer_pixel(int x, int y)
{
    if (x < screen.cols * screen.cell_w && y < screen.rows * screen.cell_h)
        cell_to_framebuffer(cell_index(y / screen.cell_h, x / screen.cell_w));
    return screen.pix[static_cast<size_t>(y) * screen.width + x];
}

GrColor GrPixel(int x, int y)
{
    const GrContext &k = screen.current;
    if (x < 0 || y < 0 || x >= k.width || y >= k.height)
        return -1;
    return framebuffer_pixel(x + k.x, y + k.y);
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
    cells_changed(x, y, x + cursor->width, y + cursor->height);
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
    // The picture of the old grid stays until it is drawn over.
    draw_all_cells();
    screen.cell_w = w;
    screen.cell_h = h;
    reset_cells(true);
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
    return framebuffer_pixel(x, y);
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
