// help.cpp: the help viewer: a plain text file of the executables directory
// ("%s%s.HLP") shown page by page in a framed panel, paged with F7 and F8.
//
// Pages are cut purely by line count. A line longer than 197 characters is
// read in pieces of at most 198 bytes, each shown as a line of its own. The
// file is reread from its start for every page; no text stays in memory.
#include "narv.h"

#include <cstring>
#include <string>

namespace narv {

int nb_aide;      // lines (pieces) of the help file
int nb_line_page; // lines shown per page
int nb_page_aide; // pages

// One piece: at most 198 bytes, the line feed included when it comes.
static const int PIECE = 199;

static std::string help_path(const char *name)
{
    return std::string(dir_NARVEXE) + name + ".HLP";
}

// The viewer, opened at the page of the first line that begins with heading
// (none: the first page).
void _aide_at(const char *name, const char *heading, int top, int left, int bottom, int right)
{
    std::string path = help_path(name);
    if (!file_exists(path.c_str())) {
        affich_avert(("The help file " + path + " does not exist").c_str(), top);
        return;
    }
    std::string why;
    FILE *file = fopen_regular(path.c_str(), &why);
    if (!file) {
        affich_avert(reading_problem(std::string(name) + ".HLP", why).c_str(), top); // the reason stays in sight
        return;
    }
    char piece[PIECE];
    nb_aide = 0;
    int heading_line = -1;
    const size_t heading_length = heading ? std::strlen(heading) : 0;
    while (std::fgets(piece, PIECE, file)) {
        if (heading && heading_line < 0) {
            const char *text = piece + std::strspn(piece, " ");
            if (std::strncmp(text, heading, heading_length) == 0)
                heading_line = nb_aide;
        }
        nb_aide++;
    }
    std::fclose(file);

    int per_page = bottom - top - 3;
    if (per_page < 1)
        per_page = 1; // a panel too small for text still shows one line
    nb_page_aide = (nb_aide - 1) / per_page + 1;
    nb_line_page = nb_aide < per_page ? nb_aide : per_page;

    window_hp(top, left, top + nb_line_page + 3, right, egacolors[13]);
    _settextwindow(top + 1, left + 2, top + nb_line_page + 2, right - 2);
    int page = heading_line < 0 ? 0 : heading_line / nb_line_page;
    for (;;) {
        switch (_affich_page_aide(name, page)) {
        case KEY_F7: page--; break;
        case KEY_F8: page++; break;
        default:
            _settextwindow(top, left, top + nb_line_page + 3, right);
            return;
        }
    }
}

void _aide(const char *name, int top, int left, int bottom, int right)
{
    _aide_at(name, nullptr, top, left, bottom, right);
}

int _affich_page_aide(const char *name, int page)
{
    _clearscreen(1);
    _settextcolor(egacolors[5]);
    FILE *file = ffopen_regular(help_path(name).c_str());
    char piece[PIECE];
    int first = page * nb_line_page;
    int lines = nb_aide - first < nb_line_page ? nb_aide - first : nb_line_page;
    bool more = true;
    for (int i = 0; i < first && more; i++)
        more = std::fgets(piece, PIECE, file) != nullptr;
    // A file that shrank since it was counted shows what it still has.
    for (int i = 1; i <= lines && more && std::fgets(piece, PIECE, file); i++) {
        size_t length = std::strlen(piece);
        if (length > 0 && piece[length - 1] == '\n')
            piece[length - 1] = '\0';
        _settextposition(i, 1);
        _outtext(piece);
    }
    std::fclose(file);

    bool first_page = page == 0, last_page = page >= nb_page_aide - 1;
    const char *bar = first_page && last_page ? "ESCAPE:Cancel"
                      : first_page            ? "ESCAPE:Cancel   F8:Next"
                      : last_page             ? "ESCAPE:Cancel   F7:Previous"
                                              : "ESCAPE:Cancel   F7:Previous  F8:Next";
    _settextcolor(egacolors[11]);
    _settextposition(nb_line_page + 2, 1);
    _outtext(bar);
    for (;;) {
        int key = GrKeyRead();
        // The page keys of every viewer turn the pages too.
        if (key == KEY_PGUP)
            key = KEY_F7;
        else if (key == KEY_PGDN)
            key = KEY_F8;
        if (key == KEY_ESC || (key == KEY_F7 && !first_page) || (key == KEY_F8 && !last_page))
            return key;
    }
}

} // namespace narv
