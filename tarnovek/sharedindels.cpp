// sharedindels.cpp: the third function of the menu, the shared indels of the
// groups. A list screen of the informative indel characters of the alignment
// (indels.cpp's records: at least two sequences scored 1 and two scored 0),
// best first, one line each; Enter opens the character view, the alignment
// around the character with its rows in the frame's order, where a key
// writes the report entry of the character and another its figure
// (figure.cpp) beside the report.
//
// The list keeps its place from the view back to the list; nothing is kept
// from one visit of the function to the next.
#include "tarnovek.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

using namespace narv;

// ---- the order of the list ----

// Fewest misfits of the sides that have a group; INT_MAX for none.
static int misfits_best(const car_indel &ch)
{
    int best = INT_MAX;
    if (ch.groupe_with >= 0)
        best = std::min(best, ch.misfits_with);
    if (ch.groupe_without >= 0)
        best = std::min(best, ch.misfits_without);
    return best;
}

std::vector<int> tri_indel()
{
    std::vector<int> list;
    for (int c = 0; c < nb_indel; c++)
        if (indel[size_t(c)].with >= 2 && indel[size_t(c)].without >= 2)
            list.push_back(c);
    std::stable_sort(list.begin(), list.end(), [](int x, int y) {
        const car_indel &a = indel[size_t(x)], &b = indel[size_t(y)];
        if (misfits_best(a) != misfits_best(b))
            return misfits_best(a) < misfits_best(b);
        if (a.length != b.length)
            return a.length > b.length;
        // indel is ordered by start, then end.
        return x < y;
    });
    return list;
}

// ---- the report entry ----

// A text of a file as the report gives it: escaped on a terminal.
static std::string imprimer_text(const std::string &t)
{
    return sortie == stdout && ::isatty(STDOUT_FILENO) ? shown_text(t) : t;
}

// "Best group of the species ...: G, no misfit" and the misfits, one a line.
static void imprimer_best(std::string &out, const char *which, std::vector<signed char> side, bool all_known, int g,
                          int misfits)
{
    out += std::string("Best group of the species ") + which + ": ";
    if (g < 0) {
        out += "none\n";
        return;
    }
    out += imprimer_text(groupe[size_t(g)]);
    if (misfits == 0) {
        out += ", no misfit\n";
        return;
    }
    out += ", " + std::to_string(misfits) + (misfits == 1 ? " misfit:\n" : " misfits:\n");
    std::vector<int> names = misfits_groupe(side, g);
    for (int j : names)
        out += imprimer_text(ident[size_t(j)]) + " , " + imprimer_text(groupe[size_t(no_groupe[size_t(j)])]) + "\n";
    if (!all_known && int(names.size()) < misfits)
        out += "and " + std::to_string(misfits - int(names.size())) + " more without the gap (not named)\n";
}

int imprimer_indel(int c)
{
    const car_indel &ch = indel[size_t(c)];
    char when[64];
    date(when);
    std::string out = "FILE " + imprimer_text(path_ALI(0)) + " - " + when + "\n\n";
    const std::string cols = std::to_string(ch.start + 1) + " to " + std::to_string(ch.end + 1);
    out += "Indel of columns " + cols + " (length " + std::to_string(ch.length) + "): " + std::to_string(ch.with) +
           " species with the gap, " + std::to_string(ch.without) + " without, " + std::to_string(ch.unknown) +
           " unknown\n";
    std::vector<int> groups;
    for (int k = 0; k < ch.with; k++) {
        const int g = no_groupe[size_t(membres_indel[ch.membres + size_t(k)])];
        if (std::find(groups.begin(), groups.end(), g) == groups.end())
            groups.push_back(g);
    }
    out += "Here is the list of " + std::to_string(ch.with) + " species (" + std::to_string(groups.size()) +
           " groups) with the gap at columns " + cols + "\n";
    for (int k = 0; k < ch.with; k++) {
        const int j = membres_indel[ch.membres + size_t(k)];
        out += imprimer_text(ident[size_t(j)]) + " , " + imprimer_text(groupe[size_t(no_groupe[size_t(j)])]) + "\n";
    }
    std::vector<signed char> side;
    const bool all_known = sides_indel(c, &side);
    imprimer_best(out, "with the gap", side, all_known, ch.groupe_with, ch.misfits_with);
    sides_swap(&side);
    imprimer_best(out, "without the gap", side, all_known, ch.groupe_without, ch.misfits_without);
    out += "\n\n";
    return write_report(out);
}

// ---- drawing helpers ----

// text cut or filled with blanks to width characters.
static std::string fit(const std::string &text, int width)
{
    if (width <= 0)
        return "";
    std::string t = text.substr(0, size_t(width));
    t.resize(size_t(width), ' ');
    return t;
}

// The key bar at row _nb_line - 1 (a full-screen frame's last row inside),
// in width columns (those before the clock, in the list).
static void affich_bar(const std::string &bar, int width)
{
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    out_at(_nb_line - 1, 3, 11, fit(bar, width));
}

// Where a report went, for the messages.
static const char *where_report()
{
    return sortie == stdout ? "the standard output" : "tarnovek.out";
}

// ---- the character view ----

// The first and last columns of the excerpt of character c, for width
// columns at most: its columns and 20 on each side, fewer on both sides
// when the width is short.
static void excerpt_indel(const car_indel &ch, int width, int *a, int *b)
{
    const int len = ch.end - ch.start + 1;
    int ctx = 20;
    if (len + 2 * ctx > width)
        ctx = std::max(0, (width - len) / 2);
    *a = std::max(0, ch.start - ctx);
    *b = std::min(nb_nuc - 1, ch.end + ctx);
    if (*b - *a + 1 > width)
        *b = *a + std::max(width, 1) - 1;
}

// Geometry of the view: the labels' widths and the excerpt.
struct vue_indel {
    int c;
    std::vector<int> rows; // in the frame's order
    int group_w, name_w;   // 0 for no group column
    int a, b;              // the excerpt's columns
    int first_row = 6;     // screen row of the first sequence
    int nb_shown;          // sequence rows on the screen
    int top = 0;           // index in rows of the first one shown
};

static void init_vue(vue_indel &v, int c)
{
    v.c = c;
    v.rows = ordre_frame();
    size_t gw = 0, nw = 0;
    for (int j : v.rows) {
        nw = std::max(nw, ident[size_t(j)].size());
        if (nb_groupe > 1)
            gw = std::max(gw, groupe[size_t(no_groupe[size_t(j)])].size());
    }
    // The names take what the excerpt of the character leaves, up to their
    // full length; at 80 columns up to 16 for the groups and 20 for the species.
    const int room = _nb_col - 4;
    const car_indel &ch = indel[size_t(c)];
    const int want = std::min(nb_nuc, ch.end - ch.start + 1 + 40);
    const int labels = std::max(room - want - 2, 36);
    v.group_w = int(std::min(gw, size_t(std::min(GROUPE_NAME, labels * 4 / 9))));
    v.name_w = int(std::min(nw, size_t(std::max(labels - v.group_w, 8))));
    const int width = room - v.name_w - 1 - (v.group_w ? v.group_w + 1 : 0);
    excerpt_indel(ch, width, &v.a, &v.b);
    v.nb_shown = std::max(_nb_line - 8, 1);
    v.top = std::min(v.top, std::max(0, int(v.rows.size()) - v.nb_shown));
}

// The sequence rows from v.top: group name on the first row of a group (and
// on the first row shown), the name, the excerpt in the residues' colours,
// the character's columns on blue.
static void affich_rows_vue(const vue_indel &v)
{
    const car_indel &ch = indel[size_t(v.c)];
    _settextwindow(v.first_row, 3, v.first_row + v.nb_shown - 1, _nb_col - 2);
    _setbgcolor(egacolors[0]);
    _clearscreen(1);
    const int x_name = 1 + (v.group_w ? v.group_w + 1 : 0);
    const int x_seq = x_name + v.name_w + 1;
    for (int i = 0; i < v.nb_shown && v.top + i < int(v.rows.size()); i++) {
        const int k = v.top + i;
        const int j = v.rows[size_t(k)];
        const int g = no_groupe[size_t(j)];
        if (v.group_w && (i == 0 || no_groupe[size_t(v.rows[size_t(k - 1)])] != g))
            out_at(i + 1, 1, 14, fit(groupe[size_t(g)], v.group_w));
        out_at(i + 1, x_name, 7, fit(ident[size_t(j)], v.name_w));
        // Runs of one colour and background, drawn at once.
        const char *r = seq[size_t(j)];
        for (int p = v.a; p <= v.b;) {
            const int colour = couleur_residu(r[p]);
            const bool on = p >= ch.start && p <= ch.end;
            int q = p + 1;
            while (q <= v.b && couleur_residu(r[q]) == colour && (q >= ch.start && q <= ch.end) == on)
                q++;
            if (on)
                _setbgcolor(egacolors[1]);
            out_at(i + 1, x_seq + p - v.a, colour, std::string(r + p, size_t(q - p)));
            _setbgcolor(egacolors[0]);
            p = q;
        }
    }
}

// The whole view: heading, the named group, the scale, the rows, the key bar.
static void affich_vue(const vue_indel &v)
{
    const car_indel &ch = indel[size_t(v.c)];
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    const int width = _nb_col - 4;
    out_at(2, 3, 15,
           fit("Columns " + std::to_string(ch.start + 1) + "-" + std::to_string(ch.end + 1) + " (length " +
                   std::to_string(ch.length) + "): " + std::to_string(ch.with) + " with the gap, " +
                   std::to_string(ch.without) + " without, " + std::to_string(ch.unknown) + " unknown",
               width));
    std::vector<std::string> lines = wrap_text(label_indel(v.c), width);
    if (lines.size() > 2) {
        lines.resize(2);
        lines[1] = lines[1].substr(0, size_t(width - 4)) + " ...";
    }
    for (size_t i = 0; i < lines.size(); i++)
        out_at(3 + int(i), 3, 10, lines[i]);
    // The scale: each tenth column's number ending over its column.
    const int x_seq = 3 + (v.group_w ? v.group_w + 1 : 0) + v.name_w + 1;
    int free_from = x_seq;
    for (int p = v.a; p <= v.b; p++) {
        const int n = p + 1;
        if (n % 10 != 0)
            continue;
        const std::string t = std::to_string(n);
        const int at = x_seq + p - v.a - int(t.size()) + 1;
        if (at >= free_from) {
            out_at(5, at, 11, t);
            free_from = at + int(t.size()) + 1;
        }
    }
    affich_rule(_nb_line - 2);
    affich_bar("Up/Down:scroll  P:report entry  F:SVG figure  F1:Help  ESCAPE:Back", _nb_col - 4);
    affich_rows_vue(v);
}

// The figure of character c as a file beside the report: NAME_START-END.svg
// in the current folder (NAME the alignment's without its extension).
static void save_figure(int c)
{
    const car_indel &ch = indel[size_t(c)];
    std::string stem = file_ALI;
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0)
        stem.resize(dot);
    const std::string name = stem + "_" + std::to_string(ch.start + 1) + "-" + std::to_string(ch.end + 1) + ".svg";
    if (confirme_ecrase_file(name.c_str(), 8) != 0)
        return;
    const std::string svg = figure_indel(ch.start, ch.end, 20, file_ALI, label_indel(c), clade_indel(c));
    new_file f;
    std::string message;
    if (new_file_try(f, name, "", &message) != 0) {
        affich_avert(message.c_str(), 8);
        return;
    }
    new_file_write(f, svg.data(), svg.size());
    new_file_commit(f);
    char here[4096];
    const std::string folder = ::getcwd(here, sizeof here) ? std::string(here) + "/" : std::string();
    affich_message("Figure of columns " + std::to_string(ch.start + 1) + "-" + std::to_string(ch.end + 1) +
                       " written to " + folder + name,
                   8);
}

// The report entry of character c, said where it went (or why not).
static void print_indel(int c)
{
    const car_indel &ch = indel[size_t(c)];
    std::string notice;
    const int followed = report_follow_name(&notice);
    const int err = followed < 0 ? 0 : imprimer_indel(c);
    if (followed != 0)
        affich_avert(notice.c_str(), 8);
    if (followed < 0)
        return;
    if (err != 0) {
        affich_avert((std::string("Report not written to ") + where_report() + ": " + std::strerror(err)).c_str(), 8);
        return;
    }
    affich_message("Indel of columns " + std::to_string(ch.start + 1) + "-" + std::to_string(ch.end + 1) +
                       " written to " + where_report(),
                   8);
}

// The view of character c until Escape.
static void choice_car_indel(int c)
{
    vue_indel v;
    init_vue(v, c);
    affich_vue(v);
    for (;;) {
        const int rows = int(v.rows.size());
        const int last_top = std::max(0, rows - v.nb_shown);
        int top = v.top;
        switch (grx_read_key_or_resize()) {
        case KEY_UP:
            top = std::max(0, top - 1);
            break;
        case KEY_DOWN:
            top = std::min(last_top, top + 1);
            break;
        case KEY_PGUP:
            top = std::max(0, top - v.nb_shown);
            break;
        case KEY_PGDN:
            top = std::min(last_top, top + v.nb_shown);
            break;
        case KEY_HOME:
            top = 0;
            break;
        case KEY_END:
            top = last_top;
            break;
        case 'p':
        case 'P':
            print_indel(c);
            affich_vue(v);
            continue;
        case 'f':
        case 'F':
            save_figure(c);
            affich_vue(v);
            continue;
        case KEY_F1:
            _aide_at("TARNOVEK", "THE SHARED INDELS", 7, 3, 23, _nb_col - 2);
            affich_vue(v);
            continue;
        case KEY_NEWSIZE:
            open_window(banner);
            init_vue(v, c);
            affich_vue(v);
            continue;
        case KEY_ESC:
            return;
        default:
            continue;
        }
        if (top != v.top) {
            v.top = top;
            affich_rows_vue(v);
        }
    }
}

// ---- the list ----

// Rows of the list: from row 5 to _nb_line - 3.
static int lines_liste()
{
    return std::max(_nb_line - 7, 1);
}

// One line of the list: columns, length, counts, the best group of each side.
static std::string ligne_indel(int c)
{
    const car_indel &ch = indel[size_t(c)];
    const int width = _nb_col - 4;
    const int gw = (width - 34) / 2;
    char head[64];
    std::snprintf(head, sizeof head, "%-11s%5d%6d%8d  ",
                  (std::to_string(ch.start + 1) + "-" + std::to_string(ch.end + 1)).c_str(), ch.length, ch.with,
                  ch.without);
    return fit(std::string(head) + fit(nom_groupe_misfits(ch.groupe_with, ch.misfits_with), gw) + " " +
                   nom_groupe_misfits(ch.groupe_without, ch.misfits_without),
               width);
}

static void color_case_indel(const std::vector<int> &list, int i, bool on)
{
    const int n = lines_liste();
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    out_at(5 + i % n, 3, on ? 14 : 7, ligne_indel(list[size_t(i)]));
}

// The page of the cursor, its name highlighted; the key bar of that page.
static void affich_page_indel(const std::vector<int> &list, int cursor)
{
    const int n = lines_liste();
    const int count = int(list.size());
    const int page = cursor / n, pages = count == 0 ? 1 : (count - 1) / n + 1;
    _settextwindow(5, 3, 4 + n, _nb_col - 2);
    _clearscreen(1);
    if (count == 0) {
        out_at(1, 1, 7, fit("No indel character has two sequences with the gap and two without.",
                            _nb_col - 4));
    }
    for (int i = page * n; i < count && i < (page + 1) * n; i++)
        color_case_indel(list, i, i == cursor);
    static const char *const bars[4] = {
        "F1:Help  ENTER:Show  ESCAPE:Back",
        "F1:Help  ENTER:Show               F8:Next  ESCAPE:Back",
        "F1:Help  ENTER:Show  F7:Previous  F8:Next  ESCAPE:Back",
        "F1:Help  ENTER:Show  F7:Previous           ESCAPE:Back",
    };
    affich_bar(bars[pages == 1 ? 0 : page == 0 ? 1 : page == pages - 1 ? 3 : 2], _nb_col - 24);
    affich_time();
}

static void affich_choice_indel(const std::vector<int> &list, int cursor)
{
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    const int width = _nb_col - 4;
    const std::string count = std::to_string(list.size()) + (list.size() == 1 ? " character" : " characters");
    out_at(2, 3, 15, fit("Shared indels of the groups in " + file_ALI + ": " + count + ", best first", width));
    const int gw = (width - 34) / 2;
    char head[64];
    std::snprintf(head, sizeof head, "%-11s%5s%6s%8s  ", "columns", "len", "with", "without");
    out_at(3, 3, 11, fit(std::string(head) + fit("group with the gap", gw) + " group without", width));
    affich_rule(4);
    affich_rule(_nb_line - 2);
    affich_page_indel(list, cursor);
}

void choice_indel()
{
    calcul_indels_sides();
    const std::vector<int> list = tri_indel();
    const int count = int(list.size());
    int cursor = 0;
    affich_choice_indel(list, cursor);
    for (;;) {
        const int n = lines_liste();
        const int page = cursor / n;
        const int first = page * n, last = std::min(count, first + n) - 1;
        int moved = cursor;
        const int key = grx_read_key_or_resize();
        switch (key) {
        case KEY_UP:
            moved = cursor == first ? last : cursor - 1;
            break;
        case KEY_DOWN:
            moved = cursor == last ? first : cursor + 1;
            break;
        case KEY_PGUP:
            for (int k = 0; k < 5; k++)
                moved = moved == first ? last : moved - 1;
            break;
        case KEY_PGDN:
            for (int k = 0; k < 5; k++)
                moved = moved == last ? first : moved + 1;
            break;
        case KEY_HOME:
            moved = 0;
            break;
        case KEY_END:
            moved = std::max(count - 1, 0);
            break;
        case KEY_F7:
            if (page > 0)
                moved = first - n;
            break;
        case KEY_F8:
            if (last + 1 < count)
                moved = last + 1;
            break;
        case KEY_ENTER:
            if (count > 0) {
                choice_car_indel(list[size_t(cursor)]);
                affich_choice_indel(list, cursor);
            }
            continue;
        case KEY_F1:
            _aide_at("TARNOVEK", "THE SHARED INDELS", 7, 3, 23, _nb_col - 2);
            affich_choice_indel(list, cursor);
            continue;
        case KEY_NEWSIZE:
            open_window(banner);
            affich_choice_indel(list, cursor);
            continue;
        case KEY_ESC:
            return;
        default:
            break;
        }
        if (count == 0) {
            affich_time();
            continue;
        }
        if (moved / n != page) {
            cursor = moved;
            affich_page_indel(list, cursor);
            continue;
        }
        if (moved != cursor) {
            color_case_indel(list, cursor, false);
            cursor = moved;
            color_case_indel(list, cursor, true);
        }
        affich_time();
    }
}
