// filename.cpp: the file name entry: a prompt and a 15-character field in a
// small panel, with the suite's naming rules (a name is required, some
// characters are refused, the extension is fixed by the caller) and the
// existence tests of reading and writing.
//
// The caller's storage holds 15 characters (or the name it gives, when that
// is longer), a dot, the extension and a terminator. The field takes no
// character past 15 and a longer name given can only be shortened; an added
// extension follows the name and a corrected one replaces what followed its
// first dot, so every name this entry composes fits there.
#include "narv.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace narv {

static const int FIELD_LENGTH = 15;

// The refused bytes, in the order the warning shows them.
static const char refused[] = " \"\\+=[]|\xE0*\x15:/;,?";

static void draw_panel(const char *prompt, int row, int p)
{
    int left = (_nb_col - p - 16) / 2;
    if (left < 1)
        left = 1;
    window_hp(row, left, row + 2, left + p + 15, egacolors[3]);
    _settextcolor(egacolors[11]);
    _settextposition(2, 3);
    _outtext(prompt);
}

// Runs the field on name until Enter or Escape ends it; returns that key.
// The field's storage holds the name as given, which after a corrected
// extension may be longer than the field's 15 characters.
static int read_name(std::string &name, int p)
{
    std::vector<char> field(std::max(name.size(), static_cast<size_t>(FIELD_LENGTH)) + 1, '\0');
    std::memcpy(field.data(), name.c_str(), name.size() + 1);
    int key;
    do
        key = input_texte(field.data(), FIELD_LENGTH, 2, p);
    while (key != KEY_ENTER && key != KEY_ESC);
    name = field.data();
    return key;
}

int saisir_nom_fichier(const char *prompt, char *name, const char *extension, const char *directory,
                       const char *mode, int row)
{
    int p = static_cast<int>(std::strlen(prompt)) + 4;
    // A longer name given by the caller (a proposed name) is shown whole.
    std::string current = name;
    for (;;) {
        draw_panel(prompt, row, p);
        int key = read_name(current, p);
        _clearscreen(1);
        std::memcpy(name, current.c_str(), current.size() + 1);
        if (key == KEY_ESC)
            return -1;
        if (current.empty()) {
            affich_avert("You must give a file name", row);
            continue;
        }
        if (current.find_first_of(refused) != std::string::npos) {
            affich_avert((std::string("These characters ") + refused + " are unauthorized in a file name").c_str(),
                         row);
            continue;
        }
        bool added = false;
        size_t dot = current.find('.');
        if (dot == std::string::npos) {
            current += std::string(".") + extension;
            added = true;
        } else if (current.compare(dot + 1, std::string::npos, extension) != 0) {
            affich_avert((std::string("The file name extension must be ") + extension).c_str(), row);
            current = current.substr(0, dot + 1) + extension;
            continue;
        }
        std::memcpy(name, current.c_str(), current.size() + 1);
        std::string path = std::string(directory) + current;
        if (std::strcmp(mode, "r") == 0) {
            if (file_exists(path.c_str()))
                return 0;
            affich_avert(("The file " + path + " does not exist").c_str(), row);
        } else if (std::strcmp(mode, "w") == 0) {
            if (confirme_ecrase_file(path.c_str(), row) == 0)
                return 0;
        } else {
            return 0;
        }
        // Refused: the field shows again what the user typed.
        if (added)
            current.resize(current.find('.'));
    }
}

} // namespace narv
