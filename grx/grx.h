// grx.h: our own small graphics layer under the text screen. It offers the
// GRX operations that lib-narv's screen uses (window of a pixel size, title,
// EGA palette, PC bitmap fonts and .fnt files, strings, boxes, lines, contexts,
// a bitmap text cursor, the key read). What is drawn is kept as the cells of
// a text grid (grx_set_cells) where it can be, a framebuffer of palette
// indices holding the rest; GrPixel reads the same pixels either way.
//
// Three drivers, chosen by the GRX_DRIVER variable when the mode is first set:
//   window (or sdl)  one real window through SDL2 on the X display; the driver
//                  is the module grx-sdl.so, loaded when the first window
//                  opens (window.cpp), so runs without a window load no SDL2.
//   terminal       the cells in the text terminal of standard input and output
//                  through ncurses (the module grx-term.so, loaded the same
//                  way); the grid follows the terminal's size.
//   memory         no window; keys come from GRX_KEYS, and a screen dump goes
//                  to GRX_DUMP before every key read (layout in keys.cpp).
// With GRX_DRIVER unset or empty: the terminal when DISPLAY is unset or empty
// and standard input and output are terminals, else the window.
// Everything above this header runs the same code with any driver.
#ifndef GRX_H
#define GRX_H

#include <string>
#include <string_view>
#include <vector>

// A colour is a palette index (0 to 255); GrAllocEgaColors gives 0 to 15.
typedef long GrColor;
// Colour table: element 0 is the number of entries that follow.
typedef GrColor *GrColorTableP;

// ---- modes and window ----

enum GrGraphicsMode {
    GR_default_text,                // no window (nothing is drawn)
    GR_width_height_color_graphics, // a window of width x height pixels
};

// Opens the window (or resizes the open one) at width x height pixels,
// cleared to colour 0. Returns 1. With the sdl driver, a missing display, a
// window driver that cannot be loaded or a GRX_SCALE other than 1 to 8 ends
// the process with status 1 and a message on standard error.
int GrSetMode(GrGraphicsMode mode, int width, int height, GrColor colours);
// Window (and icon) title.
void GrSetWindowTitle(const char *title);
// The sixteen EGA colours, in their usual order; the table lives as long as the process.
GrColor *GrAllocEgaColors(void);
int GrScreenX(void);
int GrScreenY(void);

// ---- fonts ----

// A font of fixed cell: every glyph is width x height pixels (narrower glyphs
// of a proportional file are drawn from the left of the cell). Characters
// outside minchar .. minchar + numchars - 1 are drawn as background.
struct GrFont {
    int width = 0, height = 0;
    int minchar = 0, numchars = 0;
    std::vector<unsigned char> bits; // numchars glyphs of width * height bytes, 1 = ink
    int builtin = 0;                 // > 0: one of the PC fonts, read on first use
};

// The PC fonts, from the console fonts of the system (read on first use;
// a font that cannot be read draws every glyph as a hollow box).
extern GrFont GrFont_PC6x8, GrFont_PC8x8, GrFont_PC8x14, GrFont_PC8x16;

// Reads a GRX font file (name, then name + ".fnt"); null when it cannot be read.
GrFont *GrLoadFont(const char *name);
// Releases a font from GrLoadFont or grx_fitting_font (never a PC font).
void GrUnloadFont(GrFont *font);

// ---- text ----

enum { GR_BYTE_TEXT = 0, GR_WORD_TEXT = 1 };
enum { GR_TEXT_RIGHT = 0, GR_TEXT_DOWN = 1, GR_TEXT_LEFT = 2, GR_TEXT_UP = 3 };
enum { GR_ALIGN_LEFT = 0, GR_ALIGN_TOP = 0, GR_ALIGN_CENTER = 1, GR_ALIGN_RIGHT = 2,
       GR_ALIGN_BOTTOM = 2 };

struct GrTextOption {
    GrFont *txo_font = nullptr;
    GrColor txo_fgcolor = 15, txo_bgcolor = 0;
    char txo_chrtype = GR_BYTE_TEXT;
    char txo_direct = GR_TEXT_RIGHT;
    char txo_xalign = GR_ALIGN_LEFT;
    char txo_yalign = GR_ALIGN_TOP;
};

// Draws length bytes of text, left to right, the first glyph's top-left at
// (x, y) of the current context; each glyph fills its whole cell (ink in the
// foreground colour, the rest in the background colour). Clipped to the context.
void GrDrawString(const void *text, int length, int x, int y, const GrTextOption *opt);

// ---- contexts and drawing ----

// A rectangle of the screen that drawing can be limited to.
struct GrContext {
    int x = 0, y = 0;          // top-left pixel on the screen
    int width = 0, height = 0; // size in pixels
};

// A sub-context over (x1, y1) .. (x2, y2) of parent (null: the screen), both
// corners included, cut to the parent. Uses where if given, else a new one.
GrContext *GrCreateSubContext(int x1, int y1, int x2, int y2, const GrContext *parent,
                              GrContext *where);
// Makes ctx the current context; null gives the whole screen back.
void GrSetContext(const GrContext *ctx);
// Releases a context made by GrCreateSubContext with no where.
void GrDestroyContext(GrContext *ctx);
// Fills the current context with colour bg.
void GrClearContext(GrColor bg);
// One-pixel rectangle outline, corners included, in the current context.
void GrBox(int x1, int y1, int x2, int y2, GrColor c);
// One-pixel line, both ends included, in the current context.
void GrLine(int x1, int y1, int x2, int y2, GrColor c);
// Colour of a pixel of the current context (the framebuffer, never the cursor).
GrColor GrPixel(int x, int y);

// ---- text cursor and mouse ----

struct GrCursor {
    int width = 0, height = 0;
    int xhot = 0, yhot = 0;
    std::vector<GrColor> pixels; // width * height; -1 = transparent
    int x = 0, y = 0;            // hot spot position on the screen
    bool shown = false;
};

// Builds a cursor from a bitmap of w x h values (pitch bytes per row); value 0
// is transparent, value v > 0 takes colours[v]. Hot spot at (xo, yo).
GrCursor *GrBuildCursor(char *pixels, int pitch, int w, int h, int xo, int yo,
                        const GrColorTableP colours);
void GrDestroyCursor(GrCursor *cursor);
// The cursor is drawn over the framebuffer when shown, never into it.
void GrMoveCursor(GrCursor *cursor, int x, int y);
void GrDisplayCursor(GrCursor *cursor);
void GrEraseCursor(GrCursor *cursor);
// Shows the system mouse pointer over the window (no mouse input is read).
void GrMouseDisplayCursor(void);

// ---- keyboard ----

// Shows the screen and blocks until a key is pressed; returns its code:
// the character for printable keys, 8 Backspace, 9 Tab, 13 Enter, 27 Escape,
// 127 Delete, and 256 + the PC scan code for the others (271 Shift+Tab,
// 315..324 F1..F10, 327 Home, 328 Up, 329 PgUp, 331 Left, 333 Right, 335 End,
// 336 Down, 337 PgDn, 338 Ins, 339 keypad Delete, 340..349 Shift+F1..F10).
// A window close ends the process with status 0.
int GrKeyRead(void);

// ---- beyond GRX: what the text screen and its tests need ----

// The cell grid of the screen dump: cells of w x h pixels from the top-left.
void grx_set_cells(int w, int h);
// The nearest system bitmap font whose glyphs fit a w x h cell, as a font of
// exactly that cell (glyphs at its top-left); null when none fits.
GrFont *grx_fitting_font(int w, int h);
// The same font as src with every glyph in a w x h cell (top-left, cut if larger).
GrFont *grx_cell_font(const GrFont *src, int w, int h);
// Colour shown at a screen pixel: the framebuffer with the cursor over it.
GrColor grx_shown_pixel(int x, int y);
// The screen dump text (title, cells, cursor, text, fg, bg).
std::string grx_dump_text(void);
// Parses a GRX_KEYS text into key codes; false with a message on a bad token.
bool grx_parse_keys(const std::string &text, std::vector<int> *codes, std::string *error);
// Memory driver: codes are read after the keys given so far (for harnesses
// that run a screen many times in one process).
void grx_queue_keys(const std::vector<int> &codes);
// Shows what was drawn since the last key read now, without waiting for a key.
void grx_flush(void);
// "sdl", "terminal" or "memory".
const char *grx_driver_name(void);
// A text for a message on standard error, its control characters written out
// (shown.cpp; the notation is narv::shown_text's, which is this).
std::string grx_shown_text(std::string_view text);

// ---- a grid that follows a terminal's size ----

// The range of the grid, in cells.
constexpr int GRX_MIN_COLS = 80, GRX_MAX_COLS = 160, GRX_MIN_ROWS = 20, GRX_MAX_ROWS = 200;
// The code grx_read_key_or_resize gives when the terminal's size changed.
constexpr int GRX_KEY_RESIZE = 4096;
// True when the screen's grid follows a terminal (the terminal driver, or the
// memory driver once a Resize key gave it a size): *cols and *rows get the
// terminal's size, within the range above (a larger terminal shows the
// grid at its top-left). False for the window, whose size is the settings'.
bool grx_terminal_size(int *cols, int *rows);
// GrKeyRead, for a screen that can lay itself out again: a change of the
// terminal's size ends the read with GRX_KEY_RESIZE (then open the mode again
// at the new size and redraw). A change during plain GrKeyRead calls (the
// dialogs, which keep the size they were drawn at) is kept for the next call.
int grx_read_key_or_resize(void);
// Gives the terminal back as it was found (before the process is replaced by
// another program); the next key read or flush takes it again. Nothing for
// the other drivers.
void grx_release(void);

// ---- the interrupting signals ----

// Enters cleanup among what runs on SIGINT, SIGTERM, SIGHUP and SIGQUIT
// before the process dies of the signal (the last entered first; at most
// eight, each once). It must be safe in a signal handler. The handler is
// installed with the first clean-up; a signal ignored then stays ignored.
void grx_on_fatal_signal(void (*cleanup)());
// Puts off the clean-ups of an interrupting signal that comes between
// grx_defer_signals() and grx_deliver_signals() (nested pairs count) until
// the last of them, where it is taken as if it came then: a short stretch
// (a file made and entered in its clean-up list) runs whole without a system
// call to set the signal mask. Only for stretches that never wait. Several
// threads may be in such stretches at once: a signal then waits for the
// last of them.
void grx_defer_signals();
void grx_deliver_signals();

#endif
