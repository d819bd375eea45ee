// screen.cpp: the text screen on a graphics window: a grid of _nb_line rows by
// _nb_col columns of _gr_size_y x _gr_size_x pixel cells, a current text window
// and text position, the colours, the text cursor and the window settings
// ("qor.sys" in dir_DATA). Every screen of both programs draws through these
// procedures; only GrKeyRead is called from outside.
#include "narv.h"

#include <algorithm>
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

// What every cell of the screen holds, as the text procedures below drew it:
// _nb_line rows of _nb_col cells, kept so that save_screen can give a
// dialog what lay under it. The frames and rules are pixels only; they are
// kept with the pixels in the image.
static std::vector<unsigned char> cell_text, cell_fg, cell_bg;
static int cell_rows, cell_cols;

// Every cell blank on black, for a grid of the current size.
static void reset_cell_record()
{
    cell_rows = _nb_line;
    cell_cols = _nb_col;
    const size_t n = static_cast<size_t>(cell_rows > 0 ? cell_rows : 0) * static_cast<size_t>(cell_cols > 0 ? cell_cols : 0);
    cell_text.assign(n, ' ');
    cell_fg.assign(n, 0);
    cell_bg.assign(n, 0);
}

// The cells of rows top..bottom, columns left..right (0-based, inclusive)
// blank on black, cut to the grid.
static void blank_cell_record(int top, int left, int bottom, int right)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, cell_rows - 1);
    right = std::min(right, cell_cols - 1);
    for (int r = top; r <= bottom; r++)
        for (int c = left; c <= right; c++) {
            const size_t i = static_cast<size_t>(r) * cell_cols + c;
            cell_text[i] = ' ';
            cell_fg[i] = 0;
            cell_bg[i] = 0;
        }
}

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
        if (why != std::strerror(ENOENT) && file_exists(path.c_str()))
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
    reset_cell_record();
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
    const int length = static_cast<int>(std::strlen(text));
    const int row = x_c + x1_win, col = y_c + y1_win;
    GrDrawString(text, length, col * _gr_size_y, row * _gr_size_x, &textopt_c);
    // The record, as the screen keeps it: the cells whose top-left pixel is
    // on the screen.
    if (row < 0 || row >= cell_rows)
        return;
    for (int i = std::max(0, -col); i < length && col + i < cell_cols; i++) {
        const size_t at = static_cast<size_t>(row) * cell_cols + col + i;
        cell_text[at] = static_cast<unsigned char>(text[i]);
        cell_fg[at] = static_cast<unsigned char>(color_c & 255);
        cell_bg[at] = static_cast<unsigned char>(bgcolor_c & 255);
    }
}

void _clearscreen(int which)
{
    if (!window_open)
        return;
    if (which == 0) {
        GrSetContext(nullptr);
        GrClearContext(0);
        blank_cell_record(0, 0, cell_rows - 1, cell_cols - 1);
        return;
    }
    blank_cell_record(x1_win, y1_win, x2_win, y2_win);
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

void save_screen(screen_image &image)
{
    image.rows = cell_rows;
    image.cols = cell_cols;
    image.cell_w = _gr_size_y;
    image.cell_h = _gr_size_x;
    image.text = cell_text;
    image.fg = cell_fg;
    image.bg = cell_bg;
    image.width = window_open ? GrScreenX() : 0;
    image.height = window_open ? GrScreenY() : 0;
    image.pix.assign(static_cast<size_t>(image.width) * image.height, 0);
    GrSetContext(nullptr);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            image.pix[static_cast<size_t>(y) * image.width + x] = static_cast<unsigned char>(GrPixel(x, y) & 255);
}

// The lines of a saved blank cell, found at its middle row and column:
// 1 left half, 2 right half, 4 upper half, 8 lower half.
static int image_lines(const screen_image &image, int r, int c, unsigned char *colour)
{
    const int w = image.cell_w, h = image.cell_h;
    const int x0 = c * w, y0 = r * h, cx = x0 + w - w / 2, cy = y0 + h - h / 2;
    auto at = [&](int x, int y) { return image.pix[static_cast<size_t>(y) * image.width + x]; };
    if (cx >= image.width || cy >= image.height)
        return 0;
    const unsigned char bg = image.bg[static_cast<size_t>(r) * image.cols + c];
    const unsigned char middle = at(cx, cy);
    if (middle == bg)
        return 0;
    *colour = middle;
    int lines = 0;
    if (at(x0, cy) == middle)
        lines |= 1;
    if (at(std::min(x0 + w - 1, image.width - 1), cy) == middle)
        lines |= 2;
    if (at(cx, y0) == middle)
        lines |= 4;
    if (at(cx, std::min(y0 + h - 1, image.height - 1)) == middle)
        lines |= 8;
    return lines;
}

void restore_screen(const screen_image &image)
{
    if (!window_open)
        return;
    GrSetContext(nullptr);
    const int rows = std::min(image.rows, cell_rows), cols = std::min(image.cols, cell_cols);
    GrTextOption option = textopt_c;
    for (int r = 0; r < rows; r++) {
        // Runs of cells of the same colours, one string each.
        int c = 0;
        while (c < cols) {
            const size_t first = static_cast<size_t>(r) * image.cols + c;
            int n = 1;
            while (c + n < cols && image.fg[first + n] == image.fg[first] && image.bg[first + n] == image.bg[first])
                n++;
            option.txo_fgcolor = image.fg[first];
            option.txo_bgcolor = image.bg[first];
            GrDrawString(&image.text[first], n, c * _gr_size_y, r * _gr_size_x, &option);
            const size_t to = static_cast<size_t>(r) * cell_cols + c;
            std::memcpy(&cell_text[to], &image.text[first], static_cast<size_t>(n));
            std::memcpy(&cell_fg[to], &image.fg[first], static_cast<size_t>(n));
            std::memcpy(&cell_bg[to], &image.bg[first], static_cast<size_t>(n));
            c += n;
        }
    }
    const int width = GrScreenX(), height = GrScreenY();
    if (image.cell_w == _gr_size_y && image.cell_h == _gr_size_x && image.width > 0) {
        // The same cells: the pixels that the text does not give back (the
        // frames and rules), in runs along each pixel row.
        const int wmax = std::min(width, image.width), hmax = std::min(height, image.height);
        for (int y = 0; y < hmax; y++) {
            int x = 0;
            while (x < wmax) {
                const unsigned char want = image.pix[static_cast<size_t>(y) * image.width + x];
                if (GrPixel(x, y) == want) {
                    x++;
                    continue;
                }
                int end = x;
                while (end + 1 < wmax && image.pix[static_cast<size_t>(y) * image.width + end + 1] == want &&
                       GrPixel(end + 1, y) != want)
                    end++;
                GrLine(x, y, end, y, want);
                x = end + 1;
            }
        }
        return;
    }
    // Another cell size (a new font): the lines through the middles of the
    // blank cells, drawn again through the middles of the new cells.
    const int w = _gr_size_y, h = _gr_size_x;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            if (image.text[static_cast<size_t>(r) * image.cols + c] != ' ' || image.width == 0)
                continue;
            unsigned char colour = 0;
            const int lines = image_lines(image, r, c, &colour);
            const int x0 = c * w, y0 = r * h, cx = x0 + w - w / 2, cy = y0 + h - h / 2;
            if (lines & 1)
                GrLine(x0, cy, cx, cy, colour);
            if (lines & 2)
                GrLine(cx, cy, x0 + w - 1, cy, colour);
            if (lines & 4)
                GrLine(cx, y0, cx, cy, colour);
            if (lines & 8)
                GrLine(cx, cy, cx, y0 + h - 1, colour);
        }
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
