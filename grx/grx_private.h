// grx_private.h: the framebuffer and driver state shared by the files of grx/.
#ifndef GRX_PRIVATE_H
#define GRX_PRIVATE_H

#include "grx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grx {

// What the dump says of one cell: the last character drawn there and its colours.
struct Cell {
    unsigned char ch = ' ';
    unsigned char fg = 0, bg = 0;
};

struct Screen {
    bool memory = false;      // memory driver
    bool terminal = false;    // terminal driver (neither: the window)
    bool driver_chosen = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pix; // width * height palette indices
    int cell_w = 8, cell_h = 14;
    int cols = 0, rows = 0;
    std::vector<Cell> cells;  // rows * cols
    std::string title;
    GrContext full;           // the whole screen
    GrContext current;        // the current context
    GrCursor *cursor = nullptr; // the cursor shown, if any
    // Region changed since the last present (x2, y2 excluded); empty when x1 >= x2.
    int dirty_x1 = 0, dirty_y1 = 0, dirty_x2 = 0, dirty_y2 = 0;
};

extern Screen screen;

// The 16 EGA colours as red, green, blue.
extern const uint8_t ega_rgb[16][3];

void choose_driver();
void mark_dirty(int x1, int y1, int x2, int y2);

// The window driver and the terminal driver are modules of their own
// (sdl.cpp built as grx-sdl.so, terminal.cpp as grx-term.so), loaded by
// window.cpp when the first screen opens: a run without a screen never loads
// SDL2, X or ncurses. The two sides meet through these two tables, checked by
// WINDOW_INTERFACE (raise it with any change here or in Screen).
constexpr int WINDOW_INTERFACE = 3;

// What the program lends the module.
struct WindowHost {
    int version;                // WINDOW_INTERFACE of the program
    Screen *screen;             // the framebuffer, its dirty region and the cursor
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

} // namespace grx

#endif
