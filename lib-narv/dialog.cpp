// dialog.cpp: the small modal dialogs of the text screen: the warning box,
// the vertical option menu, the Yes/No question, the exit question and the
// overwrite question.
//
// Each dialog draws a framed panel, reads keys until one of its exit keys,
// blanks its panel and returns; the panel's rectangle stays the current text
// window and the caller redraws what it covered. Texts are composed whole
// (std::string); the messages and questions wrap a text wider than the
// screen onto more lines, a menu item runs to the window's edge, where the
// screen layer cuts the drawing.
#include "narv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace narv {

// Left column of a centred dialog of content width w: at least column 2. A
// dialog from column 1 would have its frame on the screen's own frame, and
// blanking it would wipe that frame's left side along its rows.
static int centre_left(int w)
{
    int left = (_nb_col - w - 1) / 2;
    return left < 2 ? 2 : left;
}

// Right column of a centred dialog: within the screen's own frame.
static int centre_right(int left, int w)
{
    int right = left + w;
    return right > _nb_col - 1 ? _nb_col - 1 : right;
}

void out_at(int row, int col, int colour, const char *text)
{
    _settextcolor(egacolors[colour]);
    _settextposition(row, col);
    _outtext(text);
}

// One paragraph (no line feed) into lines of at most w characters, broken
// at the last blank that fits (the blanks there dropped), or cut where a
// word alone is wider; blanks within a line stay as they are.
static void wrap_paragraph(const std::string &text, size_t w, std::vector<std::string> &lines)
{
    size_t start = 0;
    while (text.size() - start > w) {
        size_t cut = text.rfind(' ', start + w);
        size_t next;
        if (cut == std::string::npos || cut <= start) {
            cut = next = start + w;
        } else {
            next = cut + 1;
            while (cut > start && text[cut - 1] == ' ')
                cut--;
            if (cut == start) // only blanks before: cut the word after them
                cut = next = start + w;
        }
        lines.push_back(text.substr(start, cut - start));
        while (next < text.size() && text[next] == ' ')
            next++;
        start = next;
    }
    lines.push_back(text.substr(start));
}

std::vector<std::string> wrap_text(const std::string &text, int width)
{
    const size_t w = static_cast<size_t>(width < 1 ? 1 : width);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        size_t nl = text.find('\n', at);
        wrap_paragraph(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at), w, lines);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return lines;
}

// Widest text of a centred panel: the screen less the frame and margins.
static int panel_text_width()
{
    return _nb_col - 6;
}

// A centred panel from screen row row: the lines of text in text_colour from
// its row 2, then a blank row and the key bar in light cyan. Returns the row
// of the key bar within the panel. With one line of text this is the panel
// of the warning and of the overwrite question: rows row to row + 4.
static int panel_lines(const std::vector<std::string> &lines, const char *bar, int row, int frame_colour,
                       int text_colour)
{
    int w = static_cast<int>(std::strlen(bar)) + 3;
    if (w < 34)
        w = 34;
    for (const std::string &l : lines)
        w = std::max(w, static_cast<int>(l.size()) + 3);
    int left = centre_left(w);
    int n = static_cast<int>(lines.size());
    window_hp(row, left, row + n + 3, centre_right(left, w), egacolors[frame_colour]);
    for (int i = 0; i < n; i++)
        out_at(2 + i, 3, text_colour, lines[static_cast<size_t>(i)]);
    out_at(n + 3, 3, 11, bar);
    return n + 3;
}

void affich_avert(const char *message, int row)
{
    panel_lines(wrap_text(message, panel_text_width()), "Press any key to continue . . .", row, 12, 4);
    GrKeyRead();
    _clearscreen(1);
}

void affich_message(const std::string &message, int row)
{
    panel_lines(wrap_text(message, panel_text_width()), "Press any key to continue . . .", row, 3, 15);
    GrKeyRead();
    _clearscreen(1);
}

// Yes (which 0) at column of row, No (which 1) eight columns further, plain or highlighted.
static void case_yes_no(int row, int column, int which, int highlighted)
{
    if (which == 0)
        out_at(row, column, highlighted ? 14 : 4, highlighted ? "(Yes)" : " Yes ");
    else
        out_at(row, column + 8, highlighted ? 14 : 4, highlighted ? "(No)" : " No ");
}

// The keys of a yes/no question whose answers stand at column of row, No first:
// 0 yes, 1 no, -1 Escape; the panel is blanked.
static int answer_yes_no(int row, int column)
{
    int current = 1; // No
    for (;;) {
        case_yes_no(row, column, current, 1);
        case_yes_no(row, column, !current, 0);
        switch (GrKeyRead()) {
        case 'Y':
        case 'y':
            _clearscreen(1);
            return 0;
        case 'N':
        case 'n':
            _clearscreen(1);
            return 1;
        case KEY_ENTER:
            _clearscreen(1);
            return current;
        case KEY_ESC:
            _clearscreen(1);
            return -1;
        case KEY_BS:
        case KEY_LEFT:
        case KEY_RIGHT:
            current = !current;
            break;
        default: break;
        }
    }
}

int confirme_lines(const std::string &question, int row)
{
    int bar = panel_lines(wrap_text(question, panel_text_width()), "", row, 12, 4);
    out_at(bar, 9, 4, "/");
    return answer_yes_no(bar, 3);
}

void _color_case_option(const char *items, int width, int index, int highlighted)
{
    // An item is read within its own slot even when its terminator is missing.
    const char *item = items + static_cast<size_t>(index) * width;
    out_at(index + 2, 3, highlighted ? 14 : 2, std::string(item, strnlen(item, width)));
}

// One step up (-1) or down (+1) in a menu of count items, wrapping round.
bool move_case_option(const char *items, int width, int count, int *current, int key)
{
    int step = 0, times = 1;
    switch (key) {
    case KEY_UP: step = -1; break;
    case KEY_DOWN: step = 1; break;
    case KEY_PGUP: step = -1; times = 5; break;
    case KEY_PGDN: step = 1; times = 5; break;
    default: return false;
    }
    if (count <= 0)
        return true;
    int previous = *current;
    for (int t = 0; t < times; t++)
        *current = ((*current + step) % count + count) % count;
    _color_case_option(items, width, *current, 1);
    if (previous != *current)
        _color_case_option(items, width, previous, 0);
    return true;
}

int _choice_option(int row, int initial, int count, const char *items, int width)
{
    int left = (_nb_col - width - 3) / 2;
    if (left < 1)
        left = 1;
    window_hp(row, left, row + count + 1, left + width + 2, egacolors[10]);
    for (int i = 0; i < count; i++)
        _color_case_option(items, width, i, 0);
    int current = initial >= 0 && initial < count ? initial : 0;
    if (count > 0)
        _color_case_option(items, width, current, 1);
    for (;;) {
        int key = GrKeyRead();
        if (move_case_option(items, width, count, &current, key))
            continue;
        switch (key) {
        case KEY_ENTER:
            if (count <= 0)
                break; // nothing to choose
            _clearscreen(1);
            return current;
        case KEY_ESC:
            _clearscreen(1);
            return -1;
        default: break;
        }
    }
}

void color_case_confirme(int which, int highlighted, int column)
{
    case_yes_no(2, column, which, highlighted);
}

int confirme(const char *question, int row)
{
    int length = static_cast<int>(std::strlen(question));
    int w = length + 16;
    int left = centre_left(w);
    window_hp(row, left, row + 2, centre_right(left, w), egacolors[12]);
    out_at(2, 3, 4, std::string(question) + "  Yes  /");
    return answer_yes_no(2, length + 4);
}

void confirme_fin_prog(int row)
{
    if (confirme("Do you really want to exit from this program?", row) == 0)
        std::exit(0); // every file is written when its operation runs
    _clearscreen(1);
}

int confirme_ecrase_file(const char *path, int row)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return 0;
    // A folder is never replaced: the name must change. (The name without
    // its folder, so that the reason stays inside the screen.)
    if (S_ISDIR(st.st_mode)) {
        const char *slash = std::strrchr(path, '/');
        affich_avert((std::string("Problem in opening file ") + (slash ? slash + 1 : path) + " for writing (" +
                      std::strerror(EISDIR) + ")")
                         .c_str(),
                     row);
        return -1;
    }
    // A long path wraps onto more lines rather than running off the screen.
    std::string message = std::string("The file ") + path + " exists already and will be overwritten";
    int bar = panel_lines(wrap_text(message, panel_text_width()), "", row, 12, 4);
    bool yes = enter_or_escape(bar, 3, "ENTER:Confirm     ESCAPE:Cancel");
    _clearscreen(1);
    return yes ? 0 : -1;
}

bool enter_or_escape(int row, int col, const char *bar)
{
    out_at(row, col, 11, bar);
    for (;;) {
        int key = GrKeyRead();
        if (key == KEY_ENTER || key == KEY_ESC)
            return key == KEY_ENTER;
    }
}

} // namespace narv
