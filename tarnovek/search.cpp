// search.cpp: the function menu (removal of the all-gap columns or the
// search for putative shared gaps) and the search screen: its fixed frame,
// the colour legend of the consensus shares, the print choice and the walk
// over the gap-rich sites of delrich.
//
// What changes from site to site is drawn by consensus.cpp. The walk keeps
// no state between two walks; each starts at the first gap-rich site.
#include "tarnovek.h"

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

// The site s with its print choice, drawn anew (after the help).
static void affich_site(int s, int choice)
{
    recherche_consensus(s);
    affich_legende_walk();
    color_case_choice_imp(1 - choice, 0);
    color_case_choice_imp(choice, 1);
}

void parcour_possible()
{
    _clearscreen(0);
    affich_menu_possible();
    bool warned = false; // one warning per walk: every later entry would fail the same way
    int nb_printed = 0;
    for (int i = 0; i < nb_delrich; i++) {
        const int s = delrich[i];
        recherche_consensus(s);
        affich_legende_walk();
        int choice = 1;
        color_case_choice_imp(choice, 1);
        bool leave = false;
        while (!leave) {
            switch (grx_read_key_or_resize()) {
            case KEY_NEWSIZE:
                // The terminal's new size: the same site and choice, laid out again.
                open_window(banner);
                affich_menu_possible();
                affich_site(s, choice);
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
                leave = true;
                break;
            case KEY_ESC:
                return;
            case KEY_F1:
                // The chooser's help panel, opened at the walk's pages.
                _aide_at("TARNOVEK", "THE SEARCH SCREEN", 7, 3, 23, _nb_col - 2);
                affich_menu_possible();
                affich_site(s, choice);
                break;
            default:
                break;
            }
        }
        color_case_choice_imp(choice, 0);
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
    static const char items[2][46] = {"Removal of the gaps shared by all the species",
                                      "Searching for putative shared gaps"};
    switch (_choice_option(12, 0, 2, items[0], 46)) {
    case 0:
        removal_asked();
        break;
    case 1:
        parcour_possible();
        break;
    default:
        break;
    }
}
