// chooser.cpp: the alignment file chooser, the main screen of the interactive
// mode. It lists the ".ali" files of dir_SEQ page by page (the grid of the
// library), shows the current systematic frame and species-group file, and
// runs the help, the launcher, the frame and species-group lists, the report
// channel menu and the window options from its function keys. The chooser
// comes back on the name last opened, on its page, whatever files came or
// went meanwhile (or where its cursor was, when that file is gone).
#include "tarnovek.h"

using namespace narv;

// The window's title, which the window options dialog shows too.
const char banner[] = "tarnovek    Version 3.01   20 October 2005   (putative shared gaps in alignments)";

// The chooser's grid: rows 7 to _nb_line - 2 of the screen.
static file_grid grid_ALI;

// Programs of the suite that F2 offers.
static const char exe_ALI[10][9] = {"VELM", "KORDA", "PLIN", "MIRLO", "QUAN",
                                    "FENWI", "SPARLIN", "RUDEL", "GRAVIK", "TESKA"};

// Sets up the grid on dir_SEQ, counts the files and reads page 0.
void init_choice_File()
{
    static const char *const bandeau[4] = {
        "F1:Help F2:Other F3:Frame F4:Groups ESCAPE:Exit",
        "F1:Help  F2:Other               F8:Next  ESCAPE:Exit",
        "F1:Help  F2:Other  F7:Previous  F8:Next  ESCAPE:Exit",
        "F1:Help  F2:Other  F7:Previous           ESCAPE:Exit",
    };
    grid_ALI.dir = dir_SEQ;
    grid_ALI.patterns = "*.ali";
    grid_ALI.top = 7;
    for (int i = 0; i < 4; i++)
        grid_ALI.bandeau[i] = bandeau[i];
    grid_ALI.memory_message = "Insufficient available memory (.ali)";
    grid_ALI.memory_row = 9;
    grid_ALI.empty_hint = std::string("tarnovek looks for alignments (.ali files) in ") + dir_SEQ +
                          ". Copy yours there, for instance: cp mydata.ali " + dir_SEQ;
    init_grid(grid_ALI);
}

void affich_all_case_choice_File(int cursor)
{
    affich_all_case_grid(grid_ALI, cursor);
}

void affich_bandeau()
{
    affich_bandeau_grid(grid_ALI);
}

void affich_choice_File(int cursor)
{
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    affich_rule(6);
    _setbgcolor(egacolors[0]);
    out_at(2, 3, 7, "This program can eliminate the useless gaps (i.e. gaps shared by all the");
    out_at(3, 3, 7, "species) from an *.ALI file and search for such putative sites");
    out_at(4, 3, 7, "Name of the systematic frame:");
    if (no_frame >= 0 && no_frame < nb_frame)
        out_at(4, 33, 10, file_frame[static_cast<size_t>(no_frame)]);
    out_at(5, 3, 7, "Name of file containing the groups:");
    // A long path keeps its end, the file's own name, inside the frame.
    const size_t room = static_cast<size_t>(_nb_col > 43 ? _nb_col - 40 : 3);
    if (file_NOM.empty())
        out_at(5, 39, 10, "none: every species in Cupboard");
    else
        out_at(5, 39, 10, file_NOM.size() <= room ? file_NOM : "..." + file_NOM.substr(file_NOM.size() - room + 3));
    affich_bandeau();
    affich_all_case_choice_File(cursor);
}

void affich_choice_File_under()
{
    // Before the chooser's first visit (at start-up) the screen is blank.
    if (grid_ALI.max_file > 0)
        affich_choice_File(grid_ALI.ic);
    else
        _clearscreen(0);
}

// The name last opened: the chooser comes back with it highlighted, wherever
// it stands now in the folder's list.
static std::string name_opened;

int choice_File_ALI()
{
    init_choice_File();
    if (!name_opened.empty())
        seek_name_grid(grid_ALI, name_opened);
    affich_choice_File(grid_ALI.ic);
    for (;;) {
        int key = read_key_grid(grid_ALI);
        switch (key) {
        case 0:
            continue; // a move within the grid, or another page
        case KEY_ENTER:
            file_ALI = grid_ALI.filename[static_cast<size_t>(grid_ALI.ic)];
            name_opened = file_ALI;
            if (read_File_ALI(0) == 0) {
                // The statistics and the function menu come over the grid,
                // not over what is left of the alignment's summary.
                affich_all_case_choice_File(grid_ALI.ic);
                return 0;
            }
            break;
        case KEY_ESC:
        case 'q':
            confirme_fin_prog(8);
            break;
        case KEY_F1:
            _aide("TARNOVEK", 7, 3, 23, _nb_col - 2);
            break;
        case KEY_F2:
            choice_autre_exe(7, exe_ALI[0], 10);
            break;
        case KEY_F3:
            choice_frame();
            affich_choice_File(grid_ALI.ic);
            continue;
        case KEY_F4:
            // The file chosen is remembered at once, for the next start.
            if (choice_file_NOM() == 0)
                write_FRA_NOM();
            affich_choice_File(grid_ALI.ic);
            continue;
        case KEY_F5:
            choice_redirection();
            break;
        case KEY_NEWSIZE:
            open_window(banner);
            relayout_grid(grid_ALI);
            affich_choice_File(grid_ALI.ic);
            continue;
        case KEY_SF10: {
            if (follows_terminal()) {
                affich_avert("In a terminal the screen takes the terminal's size: resize the terminal", 8);
                affich_choice_File(grid_ALI.ic);
                continue;
            }
            const int rows = _nb_line, cols = _nb_col;
            choice_option_window(banner);
            // A new size changes the grid at once: back to page 0, the
            // cursor kept if that page still has a name there.
            if (rows != _nb_line || cols != _nb_col)
                init_grid(grid_ALI);
            affich_choice_File(grid_ALI.ic);
            continue;
        }
        default:
            continue;
        }
        affich_all_case_choice_File(grid_ALI.ic);
    }
}
