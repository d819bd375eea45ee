// cells.cpp: one cell of the screen drawn from its record: the background,
// the glyph of its font in the foreground colour, then the halves of the
// lines drawn through its centre and the centre pixel. Built into the
// graphics layer (the framebuffer of the memory screen, GrPixel) and into
// the window driver, so that the window and the memory screen's image are
// the same pixels. A cell whose picture the record cannot give
// (CELL_PIXELS) is taken from the framebuffer instead, never drawn here.
#include "grx_private.h"

#include <cstring>

namespace grx {

bool operator==(const Cell &a, const Cell &b)
{
    return a.font == b.font && a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.lines == b.lines &&
           (a.lines == 0 || (a.centre == b.centre && std::memcmp(a.side, b.side, sizeof a.side) == 0));
}

void draw_cell(const Screen &s, int r, int c, uint8_t *out, int pitch)
{
    const Cell &k = s.cells[static_cast<size_t>(r) * s.cols + c];
    const int w = s.cell_w, h = s.cell_h;
    const GrFont *font = k.font;
    const unsigned char *glyph = nullptr;
    if (font && font->width == w && font->height == h) {
        int code = k.ch - font->minchar;
        if (code >= 0 && code < font->numchars)
            glyph = &font->bits[static_cast<size_t>(code) * w * h];
    }
    const uint64_t fg8 = k.fg * 0x0101010101010101ull, bg8 = k.bg * 0x0101010101010101ull;
    for (int y = 0; y < h; ++y) {
        uint8_t *row = out + static_cast<size_t>(y) * pitch;
        if (!glyph) {
            std::memset(row, k.bg, w);
            continue;
        }
        // Eight pixels at a time: the high bit of each byte that is not 0,
        // brought down and times 0xff, is the mask of the ink.
        const unsigned char *g = glyph + y * w;
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
            uint64_t ink;
            std::memcpy(&ink, g + x, 8);
            ink = ((((ink & low7) + low7) | ink) >> 7 & 0x0101010101010101ull) * 0xff;
            uint64_t v = (fg8 & ink) | (bg8 & ~ink);
            std::memcpy(row + x, &v, 8);
        }
        for (; x < w; ++x)
            row[x] = g[x] ? k.fg : k.bg;
    }
    if (!k.lines)
        return;
    // The centre is the pixel the frames and rules run through (cx, cy).
    const int cx = w - w / 2, cy = h - h / 2;
    if (k.lines & LINE_UP)
        for (int y = 0; y < cy; ++y)
            out[static_cast<size_t>(y) * pitch + cx] = k.side[SIDE_UP];
    if (k.lines & LINE_DOWN)
        for (int y = cy + 1; y < h; ++y)
            out[static_cast<size_t>(y) * pitch + cx] = k.side[SIDE_DOWN];
    uint8_t *mid = out + static_cast<size_t>(cy) * pitch;
    if (k.lines & LINE_LEFT)
        std::memset(mid, k.side[SIDE_LEFT], cx);
    if (k.lines & LINE_RIGHT)
        std::memset(mid + cx + 1, k.side[SIDE_RIGHT], w - cx - 1);
    if (k.lines & LINE_CENTRE)
        mid[cx] = k.centre;
}

} // namespace grx
