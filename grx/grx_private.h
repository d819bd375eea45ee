// grx_private.h: the framebuffer and driver state shared by the files of grx/.
#ifndef GRX_PRIVATE_H
#define GRX_PRIVATE_H

#include "grx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grx {

// Lines through a cell: the sides of the cell that a frame or rule drawn
// through its centre reaches, and the centre itself (every such line covers it).
enum { LINE_UP = 1, LINE_DOWN = 2, LINE_LEFT = 4, LINE_RIGHT = 8, LINE_CENTRE = 16 };
// The sides in the order of Cell::side.
enum { SIDE_UP, SIDE_DOWN, SIDE_LEFT, SIDE_RIGHT };

// What one cell holds: the last character drawn there with its font and
// colours, and the lines drawn through its centre since. The dump reads ch,
// fg and bg; the window draws the cell from all of it, the terminal shows
// the character or, in a blank cell, the box-drawing character of its lines.
struct Cell {
    const GrFont *font = nullptr; // the glyph's font; null: the cell is its background
    unsigned char ch = ' ';
    unsigned char fg = 0, bg = 0;
    unsigned char lines = 0;      // LINE_ bits
    unsigned char centre = 0;     // colour of the centre pixel: the last line's
    unsigned char side[4] = {};   // colour of the line on each side (SIDE_ order)
};

bool operator==(const Cell &a, const Cell &b);
inline bool operator!=(const Cell &a, const Cell &b) { return !(a == b); }

// The state of a cell beside its record (Screen::cell_state).
enum {
    CELL_PIXELS = 1,  // the framebuffer holds the cell's picture: something drawn
                      // there (a glyph off the grid, a slanted line, a clear
                      // that cuts the cell) is more than the record says
    CELL_STALE = 2,   // the framebuffer is behind the record (drawn when read)
    CELL_CHANGED = 4, // changed since the driver last showed the cell
};

struct Screen {
    bool memory = false;      // memory driver
    bool terminal = false;    // terminal driver (neither: the window)
    bool driver_chosen = false;
    int width = 0, height = 0;
    // width * height palette indices: the picture of the cells drawn as
    // pixels, and of the others once they were read (GrPixel, the dump's
    // image); the strips right of and below the grid, if any, are only here.
    std::vector<uint8_t> pix;
    int cell_w = 8, cell_h = 14;
    int cols = 0, rows = 0;
    std::vector<Cell> cells;         // rows * cols
    std::vector<uint8_t> cell_state; // rows * cols, CELL_ bits
    // Raised when a font is released: another may come at its address, so
    // a driver that compares records with the ones it showed shows every
    // cell again.
    unsigned fonts_released = 0;
    std::string title;
    GrContext full;           // the whole screen
    GrContext current;        // the current context
    GrCursor *cursor = nullptr; // the cursor shown, if any
    // Pixels changed since the last present (x2, y2 excluded); empty when
    // x1 >= x2. The drivers take the cells from cell_state; this says when
    // the strips outside the grid changed.
    int dirty_x1 = 0, dirty_y1 = 0, dirty_x2 = 0, dirty_y2 = 0;
};

extern Screen screen;

// The 16 EGA colours as red, green, blue.
extern const uint8_t ega_rgb[16][3];

void choose_driver();
void mark_dirty(int x1, int y1, int x2, int y2);

// cells.cpp (also built into the window driver): the picture of cell (r, c)
// as its record draws it, cell_w x cell_h palette indices into out, pitch
// bytes a row. A glyph is drawn only from a font of the cell's size.
void draw_cell(const Screen &s, int r, int c, uint8_t *out, int pitch);

// The window driver and the terminal driver are modules of their own
// (sdl.cpp built as grx-sdl.so, terminal.cpp as grx-term.so), loaded by
// window.cpp when the first screen opens: a run without a screen never loads
// SDL2, X or ncurses. The two sides meet through these two tables, checked by
// WINDOW_INTERFACE (raise it with any change here, in Screen or in Cell).
constexpr int WINDOW_INTERFACE = 4;

// What the program lends the module.
struct WindowHost {
    int version;                // WINDOW_INTERFACE of the program
    Screen *screen;             // the cells, the framebuffer and the cursor
    const uint8_t (*ega_rgb)[3];
    int scale;                  // zoom of GRX_SCALE, 1 to 8
    // Enters a clean-up run on the interrupting signals (grx_on_fatal_signal):
    // the program owns the signals, a module never installs a handler.
    void (*on_fatal_signal)(void (*cleanup)());
};

// What the module gives: the driver's operations.
struct WindowDriver {
    void (*set_mode)(int width, int height);
    void (*set_title)(const char *title);
    void (*show_mouse)();
    // The next key; with resize set, a change of the terminal's size since
    // the last such read ends it with GRX_KEY_RESIZE.
    int (*read_key)(bool resize);
    void (*flush)();
    // Terminal driver only (null in the window's): the grid the terminal
    // gives, in columns and rows, and giving the terminal back before the
    // process is replaced (the next present takes it again).
    void (*grid_size)(int *cols, int *rows);
    void (*release)();
};

// The module's entry, extern "C": WindowDriver *grx_window_driver(const WindowHost *).
#define GRX_WINDOW_ENTRY "grx_window_driver"

// window.cpp: the driver's operations, the module loaded on the first call.
void sdl_set_mode(int width, int height);
void sdl_set_title(const char *title);
void sdl_show_mouse();
int sdl_read_key(bool resize);
void sdl_flush();
bool sdl_grid_size(int *cols, int *rows);
void sdl_release();

// keys.cpp
int memory_read_key(bool resize);
// The grid size a Resize=COLSxROWS key gave the memory screen; false before any.
bool memory_grid_size(int *cols, int *rows);
// Writes an 8-bit indexed BMP of the shown screen; false on failure.
bool write_bmp(const std::string &path);

// font.cpp
void load_builtin(GrFont *font);

// draw.cpp: the cells drawn with a font about to be released keep their
// picture in the framebuffer.
void forget_font(const GrFont *font);
// Brings the framebuffer up to date with every cell.
void draw_all_cells();

} // namespace grx

#endif
