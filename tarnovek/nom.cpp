// nom.cpp: the species-group files of dir_DATA: the assignment of a group of
// the current frame to every sequence of the alignment, and the list screen
// in which the current file is chosen or created.
//
// Owns no_groupe. A file is one "species,group" line a species; the lines
// are matched through two hash tables (identifiers to sequences, group names
// to indices), so the assignment takes time in proportion to the file and
// the alignment. A line longer than 998 characters is a fatal error naming
// its line number; a last line without a line feed is read like the others.
// The list shows at most 19 names, the first in byte order; the names left
// out, and names longer than 18 characters, are reported on standard error.
#include "tarnovek.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

using namespace narv;

std::vector<int> no_groupe;

constexpr size_t MAX_NOM_LINE = 998; // characters of a line before its line feed
constexpr int MAX_NOM_FILE = 19;     // names in the list, "Create->" not counted
constexpr size_t NOM_NAME = 18;      // characters of a listed name, ".nom" excluded
static const char create_entry[] = "Create->";

// ---- the assignment ----

// The next line of f into line, its line feed kept; false at the end of the
// file. Fatal when the line is longer than MAX_NOM_LINE (no_line counts the lines).
static bool nom_line(ali_stream &f, std::string &line, int *no_line)
{
    line.clear();
    const char *p;
    size_t n;
    bool eol = false, got = false;
    while (!eol && ali_piece(f, &p, &n, &eol)) {
        got = true;
        if (line.size() <= MAX_NOM_LINE + 1)
            line.append(p, std::min(n, MAX_NOM_LINE + 2 - line.size()));
    }
    if (!got)
        return false;
    ++*no_line;
    if (line.size() - (line.back() == '\n' ? 1 : 0) > MAX_NOM_LINE)
        erreur_fatale("Line " + std::to_string(*no_line) + " of file " + file_NOM + " is too long (MAXIMUM = " +
                      std::to_string(MAX_NOM_LINE) + ")");
    return true;
}

void read_file_nom_groupe()
{
    const int cupboard = nb_groupe - 1;
    // No species-group file (left with Escape at the start): every species
    // is in "Cupboard".
    if (file_NOM.empty()) {
        no_groupe.assign(size_t(nb_spec), cupboard);
        return;
    }
    no_groupe.assign(size_t(nb_spec), -1);
    // The first sequence of each identifier, the first group of each name.
    std::unordered_map<std::string_view, int> by_ident, by_groupe;
    by_ident.reserve(size_t(nb_spec));
    for (int i = 0; i < nb_spec; i++)
        by_ident.emplace(ident[i], i);
    by_groupe.reserve(size_t(nb_groupe));
    for (int g = 0; g < cupboard; g++)
        by_groupe.emplace(groupe[g], g);

    ali_stream f;
    ali_open(f, file_NOM.c_str());
    std::string line;
    int no_line = 0;
    while (nom_line(f, line, &no_line)) {
        size_t comma = line.find(',');
        if (comma == std::string::npos)
            erreur_fatale("This line in file " + file_NOM + " has no comma:\n" + line);
        std::string_view text(line);
        std::string_view species = text.substr(0, comma);
        while (!species.empty() && species.back() == ' ')
            species.remove_suffix(1);
        species = species.substr(0, MAX_IDENT);
        auto found = by_ident.find(species);
        if (found == by_ident.end())
            continue;
        int i = found->second;
        if (no_groupe[i] != -1)
            erreur_fatale("The species " + ident[i] + " appears twice in file " + file_NOM);
        std::string_view name = text.substr(comma + 1);
        if (!name.empty() && name.back() == '\n')
            name.remove_suffix(1);
        name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
        auto g = by_groupe.find(name.substr(0, GROUPE_NAME));
        no_groupe[i] = g == by_groupe.end() ? cupboard : g->second;
    }
    ali_close(f);
    for (int &g : no_groupe)
        if (g == -1)
            g = cupboard;
}

// ---- the list screen ----

// The species of the alignments of dir_SEQ, each once, in the order of the
// files (byte order) and of their sequences; the files refused by the
// reader are passed over. Reads each file into the alignment tables, which
// the next read of the chooser fills again. A name holding a comma cannot
// stand in a species-group line and is left out.
static std::vector<std::string> species_of_seq()
{
    std::vector<std::string> species;
    std::unordered_map<std::string, bool> seen;
    for (const std::string &name : list_regular_file(dir_SEQ, "*.ali")) {
        if (read_ALI(std::string(dir_SEQ) + name, name) != 0)
            continue;
        for (int i = 0; i < nb_spec; i++)
            if (ident[size_t(i)].find(',') == std::string::npos && seen.emplace(ident[size_t(i)], true).second)
                species.push_back(ident[size_t(i)]);
    }
    return species;
}

// What a new file holds: 1 one "species,Cupboard" line per species of the
// alignments, 0 nothing, -1 Escape (no file made).
static int choice_contenu_NOM()
{
    static const char items[2][58] = {"One line per species of the alignments (group Cupboard)",
                                      "An empty file"};
    switch (_choice_option(5, 0, 2, items[0], 58)) {
    case 0:
        return 1;
    case 1:
        return 0;
    default:
        return -1;
    }
}

void affich_choice_file_NOM(int count, const char *names)
{
    window_hp(1, 10, count + 3, 70, egacolors[3]);
    _settextcolor(egacolors[5]);
    _settextposition(2, 3);
    _outtext("Choice the file containing the connection species-group:");
    _settextwindow(2, 10, count + 3, 70);
    for (int k = 0; k < count; k++)
        _color_case_option(names, NAME_SLOT, k, 0);
}

// Blanks the list panel of count entries.
static void efface_choice_file_NOM(int count)
{
    _settextwindow(1, 10, count + 3, 70);
    _clearscreen(1);
}

int choice_file_NOM()
{
    std::vector<std::string> found;
    for (const std::string &name : list_files_ext(dir_DATA, ".nom")) {
        if (name.size() > NOM_NAME)
            std::fprintf(stderr, "The name of this file, %s.nom, is too long\n\n",
                         shown_text(dir_DATA + name).c_str());
        else if (found.size() < size_t(MAX_NOM_FILE))
            found.push_back(name);
        else
            std::fprintf(stderr, "The file %s.nom is not listed: the list holds %d names\n\n",
                         shown_text(dir_DATA + name).c_str(), MAX_NOM_FILE);
    }
    const int count = int(found.size()) + 1;
    std::vector<char> names(size_t(count) * NAME_SLOT, '\0');
    for (size_t k = 0; k < found.size(); k++)
        std::memcpy(&names[k * NAME_SLOT], found[k].c_str(), found[k].size());
    std::memcpy(&names[found.size() * NAME_SLOT], create_entry, sizeof create_entry);

    int cursor = 0;
    affich_choice_file_NOM(count, names.data());
    _color_case_option(names.data(), NAME_SLOT, cursor, 1);
    // After a box over the list (a warning, a question): the chooser under
    // it, then the list.
    auto redraw = [&] {
        affich_choice_File_under();
        affich_choice_file_NOM(count, names.data());
        _color_case_option(names.data(), NAME_SLOT, cursor, 1);
    };
    for (;;) {
        int key = GrKeyRead();
        if (move_case_option(names.data(), NAME_SLOT, count, &cursor, key))
            continue;
        switch (key) {
        case KEY_F1:
            _aide_at("TARNOVEK", "SPECIES-GROUP FILES", 7, 3, 23, _nb_col - 2);
            redraw();
            break;
        case KEY_HOME:
        case KEY_END:
            _color_case_option(names.data(), NAME_SLOT, cursor, 0);
            cursor = key == KEY_HOME ? 0 : count - 1;
            _color_case_option(names.data(), NAME_SLOT, cursor, 1);
            break;
        case KEY_ENTER:
            if (cursor < count - 1) {
                std::string chosen = std::string(dir_DATA) + found[cursor] + ".nom";
                // Gone or changed since it was listed: said, and the list stays.
                std::string why;
                if (!readable_regular(chosen.c_str(), &why)) {
                    affich_avert(reading_problem(found[cursor] + ".nom", why).c_str(), 9);
                    redraw();
                    break;
                }
                efface_choice_file_NOM(count);
                file_NOM = chosen;
                return 0;
            } else {
                char name[NAME_SLOT + 8] = "";
                // The overwrite question is asked here rather than inside the
                // name entry, so that what its box covered (this list, the
                // chooser's header lines and names) is drawn again at once
                // when it is cancelled; then the name is asked again.
                bool cancelled = false;
                for (;;) {
                    if (saisir_nom_fichier("File name (.nom):", name, "nom", dir_DATA, "", 3) != 0) {
                        cancelled = true;
                        break;
                    }
                    if (confirme_ecrase_file((std::string(dir_DATA) + name).c_str(), 3) == 0)
                        break;
                    redraw();
                    *std::strrchr(name, '.') = '\0'; // the field shows the name typed
                }
                // The name entry's box leaves a hole in the chooser and the list.
                redraw();
                int fill = cancelled ? -1 : choice_contenu_NOM();
                if (fill < 0) {
                    redraw();
                    break;
                }
                std::vector<std::string> species;
                if (fill == 1)
                    species = species_of_seq();
                // A new, empty file, made beside its name and renamed over
                // it: a link of that name is replaced, never written through.
                std::string path = std::string(dir_DATA) + name, message;
                new_file out;
                if (new_file_try(out, path, "; it is left unchanged", &message) != 0) {
                    // The name without its folder keeps the reason inside the screen.
                    size_t at = message.find(path);
                    if (at != std::string::npos)
                        message.replace(at, path.size(), name);
                    affich_avert(message.c_str(), 9);
                    redraw();
                    break;
                }
                for (const std::string &one : species) {
                    const std::string line = one + ",Cupboard\n";
                    new_file_write(out, line.data(), line.size());
                }
                new_file_commit(out);
                file_NOM = path;
                if (fill == 1) {
                    redraw();
                    affich_message(std::string(name) + " holds one line per species of the alignments (" +
                                       std::to_string(species.size()) +
                                       "), each in the group Cupboard: write each one's group after its comma "
                                       "with a text editor",
                                   9);
                }
                std::string created = name;
                created.resize(created.rfind('.'));
                std::memcpy(&names[size_t(cursor) * NAME_SLOT], created.c_str(),
                            std::min(created.size() + 1, size_t(NAME_SLOT)));
                efface_choice_file_NOM(count);
                return 0;
            }
        case KEY_ESC:
            efface_choice_file_NOM(count);
            return -1;
        default:
            break;
        }
    }
}
