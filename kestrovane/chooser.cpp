// chooser.cpp: the input file chooser, kestrovane's only screen in a window.
// It lists the ".out", ".tre", ".trees" and ".t" files of the current folder,
// and the Newick files of today's programs (io.cpp names them),
// page by page, converts the highlighted one on Enter and leads to the help
// pages (F1), the launcher of the suite's programs (F2) and the exit (Escape).
//
// The grid of names, its pages, cursor moves, key bar and clock are the
// library's (file_grid, lib-narv/chooser.cpp); this file gives them their
// place and texts, draws the rest of the screen and acts on the other keys.
// Names are kept whole: a file whose name is longer than the 19 characters
// that the grid shows is converted under its own name.
#include "kestrovane.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

using namespace narv;

const char exe[6][9] = {"sparlin", "plin", "rudel", "zentaro", "velm", "tarnovek"};

// The chooser's state: rows of the grid (nbline_file_PHYLIP), names per page
// (max_file_PHYLIP), files counted at the start (nb_file_PHYLIP), nb_page,
// no_page, names on the page (nb_file_PHYLIP_affiche), filename and ic.
static file_grid grid;

static const char *const description[2] = {
    "This program allows you to transform an output from PHYLIP, TREE-PUZZLE, PHYML or PROTML in one or several",
    "files usable by the programs SPARLIN and GRAVIK"};

void init_choice_File()
{
    grid.dir = "";
    grid.patterns = "*.out *.tre *.trees *.t *.treefile *.nwk *.newick *.raxml.bestTree *.raxml.support "
                    "*.raxml.bootstraps *.raxml.mlTrees *.contree *.ufboot";
    grid.top = 5;
    grid.bandeau[0] = "F1:Help  F2:Other  ESCAPE:Exit";
    grid.bandeau[1] = "F1:Help  F2:Other               F8:Next  ESCAPE:Exit";
    grid.bandeau[2] = "F1:Help  F2:Other  F7:Previous  F8:Next  ESCAPE:Exit";
    grid.bandeau[3] = "F1:Help  F2:Other  F7:Previous           ESCAPE:Exit";
    grid.memory_message = "Insufficient available memory (file_PHYLIP)";
    grid.memory_row = 7;
    grid.ic = 0;
    char here[4096];
    grid.empty_hint = std::string("kestrovane lists the .tre, .trees, .t and .out files, and the Newick files of "
                                  "RAxML-NG and IQ-TREE (.nwk, .raxml.bestTree, .contree ...), of the current folder") +
                      (::getcwd(here, sizeof here) ? std::string(", ") + here : std::string()) +
                      ": start it in the folder of your tree program's outputs";
    init_grid(grid);
}

void affich_bandeau()
{
    affich_bandeau_grid(grid);
}

void affich_all_case_choice_file_PHYLIP(int i)
{
    affich_all_case_grid(grid, i);
}

void affich_choice_file_PHYLIP(int i)
{
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    _setbgcolor(egacolors[0]);
    // The first line is longer than a window of 80 columns: it ends at the
    // last whole word inside the frame instead of writing over its side.
    size_t room = static_cast<size_t>(std::max(_nb_col - 4, 0));
    for (int line = 0; line < 2; line++) {
        std::string text = description[line];
        if (text.size() > room) {
            size_t cut = text.rfind(' ', room);
            text.resize(cut == std::string::npos ? room : cut);
            while (!text.empty() && (text.back() == ',' || text.back() == ' '))
                text.pop_back();
        }
        _settextposition(line + 2, 3);
        _outtext(text.c_str());
    }
    affich_rule(4);
    affich_bandeau();
    affich_all_case_choice_file_PHYLIP(i);
}

// Converts the highlighted file by what its name contains, trees first.
static void convert_choice_file_PHYLIP()
{
    file_PHYLIP = grid.filename[static_cast<size_t>(grid.ic)];
    convert_file_PHYLIP();
}

void choice_file_PHYLIP()
{
    init_choice_File();
    affich_choice_file_PHYLIP(grid.ic);
    for (;;) {
        switch (read_key_grid(grid)) {
        case KEY_ENTER:
            convert_choice_file_PHYLIP();
            break;
        case KEY_ESC:
        case 'q':
            confirme_fin_prog(6);
            break;
        case KEY_F1:
            // The help panel stays above the key bar on a short window.
            _aide("KESTROVANE", 5, 3, std::min(23, _nb_line - 2), std::min(78, _nb_col - 2));
            break;
        case KEY_F2:
            choice_autre_exe(5, exe[0], 6);
            break;
        case KEY_NEWSIZE:
            open_window(banner);
            relayout_grid(grid);
            break;
        default:
            continue;
        }
        // A warning about a long file name is wider than the grid and blanks
        // the frame's sides, so the whole screen is drawn again, on the same
        // page with the same name highlighted.
        affich_choice_file_PHYLIP(grid.ic);
    }
}
