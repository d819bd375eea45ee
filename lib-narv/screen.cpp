// screen.cpp: the text screen on a graphics window: a grid of _nb_line rows by
// _nb_col columns of _gr_size_y x _gr_size_x pixel cells, a current text window
// and text position, the colours, the text cursor and the window settings
// ("qor.sys" in dir_DATA). Every screen of both programs draws through these
// procedures; only GrKeyRead is called from outside.
#include "narv.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <new>
#include <string>
#include <vector>

namespace narv {

int _nb_line = 34, _nb_col = 80, _gr_size_x = 14, _gr_size_y = 8, _type_font = 0;
int x1_win, y1_win, x2_win, y2_win;
int x_c, y_c;
GrColor color_c, bgcolor_c;
GrTextOption textopt_c;
GrColor *egacolors;
GrCursor *cursor;
int xold, yold;
bool window_open;

// The font loaded for the window (null when a PC font is used), released on rebuild.
static GrFont *window_font;

// Cell sizes (width x height) that the options dialog offers for each font family.
static const char *const cell_sizes[3] = {
    "6x8 8x8 8x14 8x16",
    "6x11 7x12 8x14 10x16 12x20 16x25",
    "4x5 4x6 5x10 5x6 5x8 6x10 6x12 6x13 6x16 6x6 6x8 6x9 7x10 7x12 7x13 7x14 7x17 7x8 "
    "8x10 8x12 8x13 8x14 8x15 8x16 8x19 8x8 9x15 9x17 10x17 10x20 12x15 12x20 12x23 12x24 "
    "14x26 16x25",
};

// True when the settings are ones the options dialog can give.
static bool settings_valid(int family, int height, int width, int rows, int cols)
{
    if (family < 0 || family > 2 || rows < 20 || rows > 200 || cols < 80 || cols > 160 || cols % 10)
        return false;
    std::string list = std::string(" ") + cell_sizes[family] + " ";
    std::string size = " " + std::to_string(width) + "x" + std::to_string(height) + " ";
    return list.find(size) != std::string::npos;
}

constexpr size_t QOR_READ = 4096; // bytes of "qor.sys" read

void read_config_qor()
{
    _type_font = 0;
    _gr_size_x = 14;
    _gr_size_y = 8;
    _nb_line = 34;
    _nb_col = 80;
    std::string path = std::string(dir_DATA) + "qor.sys";
    std::string why;
    FILE *f = fopen_regular(path.c_str(), &why);
    if (!f) {
        // A missing file is the usual case; anything else there is said.
        if (file_exists(path.c_str()))
            std::fprintf(stderr, "%s: the default window settings are used\n",
                         shown_text(reading_problem(path, why)).c_str());
        return;
    }
    // Five numbers of at most three digits, one a line: what lies past the
    // first bytes cannot be part of them.
    char text[QOR_READ + 1];
    text[std::fread(text, 1, QOR_READ, f)] = '\0';
    std::fclose(f);
    int v[5];
    int n = std::sscanf(text, "%d\n%d\n%d\n%d\n%d\n", &v[0], &v[1], &v[2], &v[3], &v[4]);
    // A short or out-of-range file could make no usable window: keep the defaults.
    if (n != 5 || !settings_valid(v[0], v[1], v[2], v[3], v[4]))
        return;
    _type_font = v[0];
    _gr_size_x = v[1];
    _gr_size_y = v[2];
    _nb_line = v[3];
    _nb_col = v[4];
}

// The font of the current family and cell. A font that cannot be had is
// replaced by the nearest system font that fits the cell, else by the 8 x 14
// PC font with 8 x 14 cells. Loaded fonts are put into the cell exactly.
static GrFont *choose_font()
{
    const int w = _gr_size_y, h = _gr_size_x;
    GrFont *font = nullptr;
    bool loaded = false;
    if (_type_font == 0) {
        if (h == 8 && w == 6)
            font = &GrFont_PC6x8;
        else if (h == 8 && w == 8)
            font = &GrFont_PC8x8;
        else if (h == 14 && w == 8)
            font = &GrFont_PC8x14;
        else if (h == 16 && w == 8)
            font = &GrFont_PC8x16;
    } else if (_type_font == 1 || _type_font == 2) {
        char name[200];
        if (_type_font == 1)
            std::snprintf(name, sizeof name, "%scour%d.fnt", dir_NARVEXE, h);
        else
            std::snprintf(name, sizeof name, "%sxm%dx%d.fnt", dir_NARVEXE, w, h);
        // A name that holds anything but a regular file (which the loading
        // refuses) is said and left.
        font = GrLoadFont(name);
        std::string why;
        if (!font && file_exists(name) && !readable_regular(name, &why))
            std::fprintf(stderr, "%s: a font of the system is used\n", shown_text(reading_problem(name, why)).c_str());
        loaded = font != nullptr;
        if (font && (font->width != w || font->height != h)) {
            GrFont *cell = grx_cell_font(font, w, h);
            GrUnloadFont(font);
            font = cell;
        }
    }
    if (!font && w > 0 && h > 0) {
        font = grx_fitting_font(w, h);
        loaded = font != nullptr;
    }
    if (!font) {
        font = &GrFont_PC8x14;
        _gr_size_x = 14;
        _gr_size_y = 8;
    }
    window_font = loaded ? font : nullptr;
    return font;
}

bool follows_terminal()
{
    int cols, rows;
    return grx_terminal_size(&cols, &rows);
}

void open_window(const char *title)
{
    // In a terminal the grid is the terminal's size; the settings' size is
    // the window's, and stays as qor.sys has it.
    int cols, rows;
    if (grx_terminal_size(&cols, &rows)) {
        _nb_col = cols;
        _nb_line = rows;
    }
    GrFont *old_font = window_font;
    GrFont *font = choose_font();
    const int w = _gr_size_y, h = _gr_size_x;
    std::vector<char> bitmap;
    try {
        bitmap.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc &) {
        erreur_fatale("Insufficient memory for cursor");
    }
    // Transparent above 85% of the cell, the underline below.
    for (int r = 85 * h / 100; r < h; ++r)
        std::memset(&bitmap[static_cast<size_t>(r) * w], 1, w);
    GrSetMode(GR_width_height_color_graphics, _nb_col * w, _nb_line * h, 256);
    grx_set_cells(w, h);
    GrSetWindowTitle(title);
    egacolors = GrAllocEgaColors();
    GrMouseDisplayCursor();
    GrColor cursor_colours[2] = {1, egacolors[15]};
    GrDestroyCursor(cursor);
    cursor = GrBuildCursor(bitmap.data(), w, w, h, 0, 0, cursor_colours);
    if (old_font && old_font != font)
        GrUnloadFont(old_font);
    textopt_c.txo_font = font;
    textopt_c.txo_chrtype = GR_BYTE_TEXT;
    textopt_c.txo_direct = GR_TEXT_RIGHT;
    textopt_c.txo_xalign = GR_ALIGN_LEFT;
    textopt_c.txo_yalign = GR_ALIGN_TOP;
    window_open = true;
}

void _settextwindow(int top, int left, int bottom, int right)
{
    x1_win = top - 1;
    y1_win = left - 1;
    x2_win = bottom - 1;
    y2_win = right - 1;
}

void _settextposition(int row, int col)
{
    x_c = row - 1;
    y_c = col - 1;
}

void _gettextposition(int *row, int *col)
{
    *row = x_c + 1;
    *col = y_c + 1;
}

void _settextcolor(GrColor colour)
{
    color_c = colour;
}

void _setbgcolor(GrColor colour)
{
    bgcolor_c = colour;
}

void _outtext(const char *text)
{
    if (!window_open || !text)
        return;
    textopt_c.txo_fgcolor = color_c;
    textopt_c.txo_bgcolor = bgcolor_c;
    GrDrawString(text, static_cast<int>(std::strlen(text)), (y_c + y1_win) * _gr_size_y,
                 (x_c + x1_win) * _gr_size_x, &textopt_c);
}

void _clearscreen(int which)
{
    if (!window_open)
        return;
    if (which == 0) {
        GrSetContext(nullptr);
        GrClearContext(0);
        return;
    }
    GrContext *sub = GrCreateSubContext(y1_win * _gr_size_y, x1_win * _gr_size_x, (y2_win + 1) * _gr_size_y,
                                        (x2_win + 1) * _gr_size_x, nullptr, nullptr);
    GrSetContext(sub);
    GrClearContext(0);
    GrSetContext(nullptr);
    GrDestroyContext(sub);
}

void window_hp(int top, int left, int bottom, int right, GrColor colour)
{
    const int w = _gr_size_y, h = _gr_size_x;
    _settextwindow(top, left, bottom, right);
    _clearscreen(1);
    if (window_open)
        GrBox(left * w - w / 2, top * h - h / 2, right * w - w / 2, bottom * h - h / 2, colour);
    _settextcolor(colour);
}

void _moveto(int x, int y)
{
    xold = x;
    yold = y;
}

void _lineto(int x, int y)
{
    if (window_open)
        GrLine(xold, yold, x, y, color_c);
    xold = x;
    yold = y;
}

void affich_rule(int row)
{
    const int w = _gr_size_y, h = _gr_size_x;
    _moveto(w / 2, row * h - h / 2);
    _lineto(_nb_col * w - w / 2, row * h - h / 2);
}

void _display_cursor(int row, int col)
{
    if (!cursor)
        return;
    GrMoveCursor(cursor, (col - 1 + y1_win) * _gr_size_y, (row - 1 + x1_win) * _gr_size_x);
    GrDisplayCursor(cursor);
}

void _clean_cursor()
{
    if (cursor)
        GrEraseCursor(cursor);
}

} // namespace narv
