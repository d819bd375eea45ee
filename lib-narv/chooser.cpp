// chooser.cpp: the grid of file names that both programs' file choosers show,
// with its pages, cursor movement, key bar and clock. Each program draws the
// rest of its screen (frame, texts, rules) and acts on Enter, Escape and its
// own function keys; everything else about the grid lives here.
//
// Names are kept whole, so a file of any name length can be opened; the grid
// shows the first 19 characters of each.
#include "narv.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <new>

namespace narv {

// Widths of a grid column and of a name shown in it.
static const int GRID_COL = 21;
static const int GRID_NAME = NAME_SLOT - 1;

// The grid's text window: rows top to _nb_line - 2, columns 3 to _nb_col - 2.
static void grid_window(const file_grid &g)
{
    _settextwindow(g.top, 3, _nb_line - 2, _nb_col - 2);
}

// No file to list: the warning says where the chooser looked and what to
// put there, and so does a line on standard error, which stays once the
// window is gone.
[[noreturn]] static void no_file_grid(const file_grid &g)
{
    std::string message = "There is no file for this program";
    std::string line = message;
    if (!g.empty_hint.empty()) {
        message += "\n" + g.empty_hint;
        line += "\n" + shown_text(g.empty_hint); // it names folders
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    affich_avert(message.c_str(), 10);
    end_program(1);
}

void init_grid(file_grid &g)
{
    g.nbline = _nb_line - 1 - g.top;
    if (g.nbline < 1)
        g.nbline = 1;
    int columns = (_nb_col - 4) / GRID_COL;
    g.max_file = (columns < 1 ? 1 : columns) * g.nbline;
    g.no_page = 0;
    try {
        g.filename.clear();
        g.filename.reserve(static_cast<size_t>(g.max_file));
        read_page_grid(g);
    } catch (const std::bad_alloc &) {
        affich_avert(g.memory_message, g.memory_row);
        end_program(1);
    }
    g.nb_file = g.listed;
    g.nb_page = (g.nb_file - 1) / g.max_file + 1;
    if (g.ic >= g.nb_affiche)
        g.ic = g.nb_affiche - 1;
    if (g.ic < 0)
        g.ic = 0;
    g.icold = g.ic;
}

void relayout_grid(file_grid &g)
{
    const std::string name = g.ic >= 0 && g.ic < g.nb_affiche ? g.filename[static_cast<size_t>(g.ic)] : std::string();
    init_grid(g);
    if (!name.empty())
        seek_name_grid(g, name);
}

// Takes page no_page of all the names listed (sorted) into filename.
static void take_page(file_grid &g, std::vector<std::string> &all)
{
    g.listed = static_cast<int>(all.size());
    if (all.empty())
        no_file_grid(g);
    size_t first = static_cast<size_t>(g.no_page) * static_cast<size_t>(g.max_file);
    // A page emptied by deletions since the count still needs a name under
    // the cursor: the first page instead.
    if (first >= all.size()) {
        g.no_page = 0;
        first = 0;
    }
    size_t last = first + static_cast<size_t>(g.max_file);
    if (last > all.size())
        last = all.size();
    g.filename.assign(std::make_move_iterator(all.begin() + static_cast<long>(first)),
                      std::make_move_iterator(all.begin() + static_cast<long>(last)));
    g.nb_affiche = static_cast<int>(g.filename.size());
}

void read_page_grid(file_grid &g)
{
    std::vector<std::string> all = list_regular_file(g.dir.c_str(), g.patterns.c_str());
    take_page(g, all);
}

bool seek_name_grid(file_grid &g, const std::string &name)
{
    // The same list as the pages', read once: the name's place in it gives
    // its page and its place on the page.
    std::vector<std::string> all = list_regular_file(g.dir.c_str(), g.patterns.c_str());
    auto at = std::lower_bound(all.begin(), all.end(), name);
    if (at == all.end() || *at != name || g.max_file <= 0)
        return false;
    const int index = static_cast<int>(at - all.begin());
    g.no_page = index / g.max_file;
    take_page(g, all);
    g.ic = g.icold = index % g.max_file;
    return true;
}

void color_case_grid(const file_grid &g, int i, bool on)
{
    if (i < 0 || i >= g.nb_affiche)
        return;
    grid_window(g);
    _setbgcolor(egacolors[0]);
    _settextcolor(egacolors[on ? 14 : 7]);
    _settextposition(i % g.nbline + 1, (i / g.nbline) * GRID_COL + 1);
    const std::string &name = g.filename[static_cast<size_t>(i)];
    _outtext(name.substr(0, GRID_NAME).c_str());
}

void affich_all_case_grid(const file_grid &g, int cursor)
{
    affich_time();
    grid_window(g);
    _clearscreen(1);
    for (int i = 0; i < g.nb_affiche; i++)
        color_case_grid(g, i, false);
    color_case_grid(g, cursor, true);
    grid_window(g);
}

void affich_bandeau_grid(const file_grid &g)
{
    int which = 0;
    if (g.nb_page > 1)
        which = g.no_page == 0 ? 1 : g.no_page == g.nb_page - 1 ? 3 : 2;
    // The bar stops short of the clock, which shares its row.
    _settextwindow(_nb_line - 1, 3, _nb_line - 1, _nb_col - 21);
    _clearscreen(1);
    _setbgcolor(egacolors[0]);
    _settextcolor(egacolors[11]);
    _settextposition(1, 1);
    _outtext(g.bandeau[which]);
    grid_window(g);
}

void affich_time()
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%.3s %.3s %2d %02d:%02d:%02d", Jour[t.tm_wday % 7], Mois[t.tm_mon % 12],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    int x1 = x1_win, y1 = y1_win, x2 = x2_win, y2 = y2_win;
    _settextwindow(_nb_line - 1, _nb_col - 20, _nb_line - 1, _nb_col - 2);
    _setbgcolor(egacolors[0]);
    _settextcolor(egacolors[10]);
    _settextposition(1, 1);
    _outtext(text);
    _settextwindow(x1 + 1, y1 + 1, x2 + 1, y2 + 1);
}

// The cursor after one movement key, by the grid's rules; -1 for other keys.
static int step_grid(const file_grid &g, int key, int ic)
{
    const int n = g.nb_affiche, r = g.nbline;
    if (n <= 0)
        return -1;
    switch (key) {
    case KEY_UP:
        return ic == 0 ? n - 1 : ic - 1;
    case KEY_DOWN:
        return ic + 1 >= n ? 0 : ic + 1;
    case KEY_PGUP:
        for (int k = 0; k < 5; k++)
            ic = ic == 0 ? n - 1 : ic - 1;
        return ic;
    case KEY_PGDN:
        for (int k = 0; k < 5; k++)
            ic = ic + 1 >= n ? 0 : ic + 1;
        return ic;
    case KEY_HOME:
        return 0;
    case KEY_END:
        return n - 1;
    case KEY_LEFT:
        if (ic >= r)
            return ic - r;
        ic += (n / r) * r;
        return ic >= n ? ic - r : ic;
    case KEY_RIGHT:
        ic += r;
        return ic >= n ? ic % r : ic;
    default:
        return -1;
    }
}

int move_grid(file_grid &g, int key)
{
    int next = step_grid(g, key, g.ic);
    if (next >= 0) {
        g.ic = next;
        return 1;
    }
    if ((key == KEY_F7 && g.no_page > 0) || (key == KEY_F8 && g.no_page < g.nb_page - 1)) {
        g.no_page += key == KEY_F7 ? -1 : 1;
        read_page_grid(g);
        g.ic = g.icold = 0;
        affich_bandeau_grid(g);
        affich_all_case_grid(g, g.ic);
        return 2;
    }
    return key == KEY_F7 || key == KEY_F8 ? 1 : 0;
}

int read_key_grid(file_grid &g)
{
    if (g.icold != g.ic)
        color_case_grid(g, g.icold, false);
    g.icold = g.ic;
    affich_time();
    color_case_grid(g, g.ic, true);
    int key = grx_read_key_or_resize();
    if (move_grid(g, key))
        return 0;
    return key;
}

} // namespace narv
