// options.cpp: the window options dialog: rows, columns, font family and
// cell size, each tried at once by rebuilding the window, then kept in
// "qor.sys" or given back on Escape.
#include "narv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace narv {

static const char main_items[5][30] = {"Select the number of lines", "Select the number of columns", "Select the font",
                                       "Select the size of the font", "Save the new values"};
static const char family_items[3][10] = {"PCdefault", "courrier", "xm"};

// Cell sizes of each font family, width x height, in menu order.
static const char sizes_pc[4][6] = {"6x8", "8x8", "8x14", "8x16"};
static const char sizes_cour[6][6] = {"6x11", "7x12", "8x14", "10x16", "12x20", "16x25"};
static const char sizes_xm[36][6] = {"4x5",   "4x6",   "5x10",  "5x6",   "5x8",   "6x10",  "6x12",  "6x13",  "6x16",
                                     "6x6",   "6x8",   "6x9",   "7x10",  "7x12",  "7x13",  "7x14",  "7x17",  "7x8",
                                     "8x10",  "8x12",  "8x13",  "8x14",  "8x15",  "8x16",  "8x19",  "8x8",   "9x15",
                                     "9x17",  "10x17", "10x20", "12x15", "12x20", "12x23", "12x24", "14x26", "16x25"};

// Reads a number in a panel until Enter (a value within the bounds) or
// Escape; returns the key, the value in *value after Enter.
static int read_number(int top, const char *label, int *value, int min, int max)
{
    window_hp(top, 15, top + 2, 65, egacolors[3]);
    _settextcolor(egacolors[11]);
    _settextposition(2, 3);
    _outtext(label);
    int key;
    do
        key = input_int(value, min, max, 2, 35);
    while (key != KEY_ENTER && key != KEY_ESC);
    _clearscreen(1);
    return key;
}

void choice_size_font()
{
    const char *items;
    int count;
    switch (_type_font) {
    case 0: items = sizes_pc[0]; count = 4; break;
    case 1: items = sizes_cour[0]; count = 6; break;
    case 2: items = sizes_xm[0]; count = 36; break;
    default: return;
    }
    int choice = _choice_option(1, 0, count, items, 6);
    if (choice < 0)
        return;
    int width, height;
    if (std::sscanf(items + choice * 6, "%dx%d", &width, &height) == 2) {
        _gr_size_y = width;
        _gr_size_x = height;
    }
}

void save_config_qor()
{
    char text[80];
    std::snprintf(text, sizeof text, "%d\n%d\n%d\n%d\n%d\n", _type_font, _gr_size_x, _gr_size_y, _nb_line, _nb_col);
    // Replaced whole: never written through a link, never left half-written.
    write_whole_file(std::string(dir_DATA) + "qor.sys", text);
}

void choice_option_window(const char *title)
{
    const int old_type = _type_font, old_x = _gr_size_x, old_y = _gr_size_y, old_lines = _nb_line,
              old_cols = _nb_col;
    // The screen behind the dialog, drawn again after every panel of its own
    // and every rebuild of the window (which comes up black), and at its end.
    screen_image behind;
    save_screen(behind);
    int item = 0;
    for (;;) {
        if (item >= 0)
            restore_screen(behind);
        item = _choice_option(1, item, 5, main_items[0], 30);
        // The menu's panel goes when it closes: its panels that follow are
        // drawn over the screen behind, never beside a hole.
        if (item >= 0 && item <= 3)
            restore_screen(behind);
        switch (item) {
        case 0: {
            int lines = _nb_line;
            if (read_number(14, "Number of lines (20-200) =", &lines, 20, 200) == KEY_ENTER) {
                _nb_line = lines;
                open_window(title);
            }
            break;
        }
        case 1: {
            int cols = _nb_col;
            if (read_number(1, "Number of columns (80-160) =", &cols, 80, 160) == KEY_ENTER) {
                _nb_col = cols / 10 * 10;
                open_window(title);
            }
            break;
        }
        case 2: {
            int initial = _type_font >= 0 && _type_font <= 2 ? _type_font : 0;
            int family = _choice_option(5, initial, 3, family_items[0], 10);
            if (family >= 0 && family != _type_font) {
                _type_font = family;
                _gr_size_y = 8;
                _gr_size_x = 14;
                open_window(title);
            }
            break;
        }
        case 3:
            choice_size_font();
            open_window(title);
            break;
        case 4:
            save_config_qor();
            restore_screen(behind);
            return;
        default: {
            const bool changed = _type_font != old_type || _gr_size_x != old_x || _gr_size_y != old_y ||
                                 _nb_line != old_lines || _nb_col != old_cols;
            _type_font = old_type;
            _gr_size_x = old_x;
            _gr_size_y = old_y;
            _nb_line = old_lines;
            _nb_col = old_cols;
            open_window(title);
            restore_screen(behind);
            // Changes dropped are said, with the way to keep them.
            if (changed) {
                affich_message("The window is back to its settings of before: the changes are dropped. To keep "
                               "them, choose \"Save the new values\"",
                               8);
                restore_screen(behind);
            }
            return;
        }
        }
    }
}

} // namespace narv
