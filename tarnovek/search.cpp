// search.cpp: the function menu (removal of the all-gap columns, the
// search for putative shared gaps, or the shared indels of sharedindels.cpp)
// and the search screen: its fixed frame, the colour legend of the consensus
// shares, the print choice and the walk over the gap-rich sites of delrich,
// forward, back, to either end or to the site nearest to a position, with
// the best group of each side below the key row when the window has rows
// for it.
//
// What changes from site to site is drawn by consensus.cpp. The walk keeps
// no state between two walks; each starts at the first gap-rich site.
#include "tarnovek.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace narv;

// The share classes, best first: the legend's texts and columns on row 19
// and the colour that choice_couleur gives each class.
struct couleur_class {
    const char *legend;
    int column;
    int colour;
};
static const couleur_class classes[7] = {
    {"100", 3, 15},       {"  [90,100]", 6, 13}, {"  [80,90]", 16, 11}, {"  [70,80]", 25, 10},
    {"  [60,70]", 34, 14}, {"  [50,60]", 43, 12}, {"  [0,50]", 52, 4},
};

void choice_couleur(int value)
{
    // 10 is class 0, 9 class 1, ... 5 class 5; everything else the last.
    int k = value >= 5 && value <= 10 ? 10 - value : 6;
    _settextcolor(egacolors[classes[k].colour]);
}

void affich_menu_possible()
{
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    out_at(2, 10, 7, "SPECIES HAVING A NUCLEOTIDE AT THAT SITE:");
    affich_rule(18);
    for (const couleur_class &c : classes)
        out_at(19, c.column, c.colour, c.legend);
    out_at(19, 64, 7, "SPECIES GROUPS");
    affich_rule(20);
    affich_rule(23);
    out_at(24, 17, 7, "position :      ");
    out_at(24, 33, 14, "|");
    out_at(24, 59, 7, "print:  yes  /  no ");
}

void color_case_choice_imp(int item, int highlighted)
{
    if (item == 0)
        _settextwindow(24, 66, 24, 71);
    else
        _settextwindow(24, 74, 24, 78);
    _setbgcolor(egacolors[0]);
    _settextcolor(egacolors[highlighted ? 14 : 7]);
    _settextposition(1, 1);
    if (item == 0)
        _outtext(highlighted ? "(yes)" : " yes ");
    else
        _outtext(highlighted ? "(no) " : " no  ");
}

// The warning of a report entry that could not be written, with the
// system's reason; the frame is drawn again over the warning's box.
static void affich_avert_sortie(int err)
{
    std::string message = "Report not written to ";
    message += sortie == stdout ? "the standard output" : "tarnovek.out";
    message += ": ";
    message += std::strerror(err);
    affich_avert(message.c_str(), 8);
    affich_menu_possible();
}

// What the screen's rows and keys mean, in cells that the frame and the site
// leave blank: a word after each consensus row (the residue side above, the
// gap side below; the counts never reach these columns, at most five digits
// right-aligned in seven), and the keys on a row of their own under the
// position row, when the window has a row for it inside its frame.
static void affich_legende_walk()
{
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    out_at(21, 63, 7, "res");
    out_at(22, 63, 7, "gap");
    if (_nb_line >= 26)
        out_at(25, 3, 11, "Left/Right:print yes/no  ENTER:next site  ESCAPE:end of the walk  F1:Help");
}

// "site k of N" beside the position, in cells that the frame leaves blank
// before "print:".
static void affich_rang_walk(int i)
{
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    char text[48];
    std::snprintf(text, sizeof text, "site %d of %d", i + 1, nb_delrich);
    std::string t = text;
    t.resize(23, ' ');
    out_at(24, 35, 7, t);
}

// One side's best group and its misfits from row on, in rows lines at most:
// the word of the side, the group in yellow, the misfits by name, the last
// line cut with "..." when they go on. Returns the lines drawn.
static int affich_groupe_walk(int row, int rows, const char *word, const std::vector<signed char> &side, int g,
                               int misfits)
{
    const int width = _nb_col - 4;
    std::string rest;
    if (g >= 0 && misfits == 0)
        rest = ", exact";
    else if (g >= 0) {
        rest = "; misfits: ";
        std::vector<int> names = misfits_groupe(side, g);
        for (size_t k = 0; k < names.size(); k++)
            rest += (k ? ", " : "") + ident[size_t(names[k])];
    }
    const std::string head = std::string(word) + " best group: ";
    const std::string name = nom_groupe_misfits(g, misfits);
    std::vector<std::string> lines = wrap_text(head + name + rest, width);
    if (int(lines.size()) > rows) {
        lines.resize(size_t(rows));
        std::string &last = lines.back();
        last = last.substr(0, size_t(std::max(width - 4, 0))) + " ...";
    }
    _settextwindow(1, 1, _nb_line, _nb_col);
    _setbgcolor(egacolors[0]);
    for (size_t k = 0; k < lines.size(); k++)
        out_at(row + int(k), 3, 7, lines[k]);
    // The group's name, where the first line holds it whole.
    if (!lines.empty() && lines[0].compare(0, head.size() + name.size(), head + name) == 0)
        out_at(row, 3 + int(head.size()), 14, name);
    return int(lines.size());
}

// The best group of each side of site s (the site last computed) in the
// free rows below the key row (from row 26 to the frame's last inside),
// cleared first: the residue side in at most half of them, the gap side
// under it in the rest.
static void affich_groupes_walk(int s)
{
    const int free_rows = _nb_line - 1 - 25;
    if (free_rows < 1)
        return;
    _settextwindow(26, 2, _nb_line - 1, _nb_col - 1);
    _clearscreen(1);
    std::vector<signed char> side;
    sides_site(s, &side);
    int g, m;
    match_sides(side, &g, &m);
    const int used = affich_groupe_walk(26, std::max(1, free_rows / 2), "res", side, g, m);
    if (free_rows - used < 1)
        return;
    sides_swap(&side);
    match_sides(side, &g, &m);
    affich_groupe_walk(26 + used, free_rows - used, "gap", side, g, m);
}

// Site i of the walk with its print choice, drawn anew (after the help).
static void affich_site(int i, int choice)
{
    const int s = delrich[size_t(i)];
    recherche_consensus(s);
    affich_legende_walk();
    affich_rang_walk(i);
    affich_groupes_walk(s);
    color_case_choice_imp(1 - choice, 0);
    color_case_choice_imp(choice, 1);
}

// The index of the gap-rich site nearest to column p (from 0), the earlier
// of two as near.
static int nearest_delrich(int p)
{
    const auto at = std::lower_bound(delrich.begin(), delrich.begin() + nb_delrich, p);
    int k = int(at - delrich.begin());
    if (k == nb_delrich)
        return nb_delrich - 1;
    if (k > 0 && p - delrich[size_t(k - 1)] <= delrich[size_t(k)] - p)
        k--;
    return k;
}

// Asks for a position and gives the index of the gap-rich site nearest to
// it; -1 on Escape. The panel is blanked; the caller draws the walk again.
static int ask_position_walk()
{
    const std::string question = "Go to the gap-rich site nearest to position (1 to " + std::to_string(nb_nuc) + "):";
    const int w = int(question.size()) + 11;
    const int left = std::max(1, (_nb_col - w - 1) / 2);
    window_hp(8, left, 12, std::min(_nb_col, left + w), egacolors[11]);
    _setbgcolor(egacolors[0]);
    out_at(2, 3, 15, question);
    out_at(4, 3, 11, "ENTER:Go   ESCAPE:Cancel");
    int value = 0; // an empty field
    const int key = input_int(&value, 1, nb_nuc, 2, int(question.size()) + 4);
    _clearscreen(1);
    return key == KEY_ESC ? -1 : nearest_delrich(value - 1);
}

void parcour_possible()
{
    _clearscreen(0);
    affich_menu_possible();
    bool warned = false; // one warning per walk: every later entry would fail the same way
    int nb_printed = 0;
    for (int i = 0; i < nb_delrich;) {
        const int s = delrich[i];
        int choice = 1;
        recherche_consensus(s);
        affich_legende_walk();
        affich_rang_walk(i);
        affich_groupes_walk(s);
        color_case_choice_imp(choice, 1);
        int next = -1; // the index of the site shown next; nb_delrich ends the walk
        while (next < 0) {
            switch (grx_read_key_or_resize()) {
            case KEY_NEWSIZE:
                // The terminal's new size: the same site and choice, laid out again.
                open_window(banner);
                affich_menu_possible();
                affich_site(i, choice);
                break;
            case KEY_LEFT:
            case KEY_RIGHT:
                // Two choices: each key steps to the other one.
                color_case_choice_imp(choice, 0);
                choice = 1 - choice;
                color_case_choice_imp(choice, 1);
                break;
            case KEY_ENTER:
                if (choice == 0) {
                    // A report file that has lost its name is said at once,
                    // every time: the entries would go where no one sees them.
                    std::string notice;
                    int followed = report_follow_name(&notice);
                    int err = followed < 0 ? 0 : imprimer(s);
                    if (followed != 0) {
                        affich_avert(notice.c_str(), 8);
                        affich_menu_possible();
                    }
                    if (followed >= 0 && err == 0)
                        nb_printed++;
                    else if (err != 0 && !warned) {
                        warned = true;
                        affich_avert_sortie(err);
                    }
                }
                next = i + 1;
                break;
            case KEY_PGDN:
                // The next site, nothing printed; the last one stays.
                if (i + 1 < nb_delrich)
                    next = i + 1;
                break;
            case KEY_BS:
            case KEY_PGUP:
                if (i > 0)
                    next = i - 1;
                break;
            case KEY_HOME:
                if (i > 0)
                    next = 0;
                break;
            case KEY_END:
                if (i + 1 < nb_delrich)
                    next = nb_delrich - 1;
                break;
            case 'g':
            case 'G': {
                const int k = ask_position_walk();
                affich_menu_possible();
                if (k >= 0 && k != i)
                    next = k;
                else
                    affich_site(i, choice);
                break;
            }
            case KEY_ESC:
                return;
            case KEY_F1:
                // The chooser's help panel, opened at the walk's pages.
                _aide_at("TARNOVEK", "THE SEARCH SCREEN", 7, 3, 23, _nb_col - 2);
                affich_menu_possible();
                affich_site(i, choice);
                break;
            default:
                break;
            }
        }
        color_case_choice_imp(choice, 0);
        i = next;
    }
    // The walk has run to its end (or had no site): how many sites it had
    // and where their entries went.
    std::string message = "End of the walk: " + std::to_string(nb_delrich) + " gap-rich site" +
                          (nb_delrich == 1 ? "" : "s") + ", " + std::to_string(nb_printed) + " printed to " +
                          (sortie == stdout ? "the standard output" : "tarnovek.out");
    affich_message(message, 8);
}

// The function menu's first item, asked first and reported after. A file
// without all-gap columns is not rewritten: there is nothing to remove.
static void removal_asked()
{
    const std::string n = std::to_string(nb_delcom);
    const std::string bak = backup_name_ALI(0);
    if (nb_delcom == 0) {
        affich_message("There is no all-gap column in " + file_ALI + ": nothing to remove; the file is left as it is",
                       12);
        return;
    }
    const std::string columns = nb_delcom == 1 ? " all-gap column of " : " all-gap columns of ";
    if (confirme_lines("Remove the " + n + columns + file_ALI + "? The file is rewritten; its present version is kept as " +
                           bak,
                       12) != 0)
        return;
    write_file_ALI(0);
    // The statistics' figures are those of the file before: the chooser is
    // drawn whole again under the news, without them.
    affich_choice_File_under();
    affich_message(n + (nb_delcom == 1 ? " column" : " columns") + " removed from " + file_ALI +
                       "; its previous version is kept as " + bak,
                   12);
}

void choice_fonc()
{
    static const char items[3][46] = {"Removal of the gaps shared by all the species",
                                      "Searching for putative shared gaps", "Shared indels of the groups"};
    switch (_choice_option(12, 0, 3, items[0], 46)) {
    case 0:
        removal_asked();
        break;
    case 1:
        parcour_possible();
        break;
    case 2:
        choice_indel();
        break;
    default:
        break;
    }
}
