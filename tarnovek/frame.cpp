// frame.cpp: the systematic frames: the list of frame files of dir_NARVEXE,
// the reading of a frame's tree into the group table, the frame list screen
// with its confirmation panel, and the reference file "korda.ref" that keeps
// the current frame and species-group file between runs.
//
// Owns file_frame, nb_frame, no_frame, groupe, pere_groupe, nb_groupe,
// file_NOM, file_COL.
// A frame file is read through the buffered reader of ali.cpp and never past
// its text: line 1 (the version) is kept to 998 characters and skipped whole,
// line 2 (the tree) is refused beyond 49,999. The tree must follow the
// parenthesised binary form exactly; any other text is a fatal error that
// names the file, the character's place in the line and what was found there.
// Node names are cut to 21 characters, the length that the species-group
// files compare. Frame files whose name (less ".fra") is longer than 8
// characters are left out of the list with a line on standard error.
#include "tarnovek.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace narv;

std::vector<std::string> file_frame;
int nb_frame;
int no_frame;
std::vector<std::string> groupe;
int nb_groupe;
std::vector<int> pere_groupe;
std::string file_NOM;
std::string file_COL;

constexpr size_t MAX_TREE = 49999;   // characters of the tree line
constexpr size_t MAX_VERSION = 998;  // characters of the version line kept
constexpr size_t MAX_REF_LINE = 4096; // characters of a line of "korda.ref" kept (a path)
static const char file_REF[] = "korda.ref";
static const char cupboard[] = "Cupboard";

// The tree line of the frame being read, its file (for the messages) and
// the names of its nodes counted so far; the parser's cursor is a position in it.
static std::string arbre;
static std::string arbre_path;
// Nodes parsed whose parent is not yet parsed, by index in groupe.
static std::vector<int> sans_pere;

// ---- listing ----

std::vector<std::string> list_files_ext(const char *dir, const char *ext)
{
    std::vector<std::string> names;
    const size_t n_ext = std::strlen(ext);
    for (std::string &name : list_regular_file(dir, ("*" + std::string(ext)).c_str())) {
        if (name.size() <= n_ext)
            continue;
        name.resize(name.size() - n_ext);
        names.push_back(std::move(name));
    }
    // Byte order of the names without their extension ("a" before "a.b").
    std::sort(names.begin(), names.end());
    return names;
}

void read_all_frame()
{
    file_frame.clear();
    for (const std::string &name : list_files_ext(dir_NARVEXE, ".fra")) {
        if (name.size() > size_t(FRAME_NAME)) {
            std::fprintf(stderr, "The name of this file, %s.fra, is too long\n\n",
                         shown_text(dir_NARVEXE + name).c_str());
            continue;
        }
        if (file_frame.size() < size_t(MAX_FRAME))
            file_frame.push_back(name);
    }
    nb_frame = int(file_frame.size());
    if (nb_frame == 0)
        erreur_fatale("There is no systematic frames (file .fra in the directory NARVEXE). Create them using the "
                      "program HOLMAR");
    if (no_frame >= nb_frame)
        no_frame = 0;
}

// ---- reading a frame ----

static std::string frame_path(int index)
{
    return std::string(dir_NARVEXE) + file_frame[index] + ".fra";
}

// The next line of f: its first keep characters into text (without the line
// feed), its whole length before the line feed into *length, the commas of
// the whole line added to *commas. False at the end of the file.
static bool frame_line(ali_stream &f, std::string &text, size_t keep, size_t *length, size_t *commas)
{
    text.clear();
    *length = 0;
    const char *p;
    size_t n;
    bool eol = false, got = false;
    while (!eol && ali_piece(f, &p, &n, &eol)) {
        got = true;
        size_t part = eol ? n - 1 : n;
        if (text.size() < keep)
            text.append(p, std::min(part, keep - text.size()));
        *length += part;
        if (commas)
            *commas += size_t(std::count(p, p + part, ','));
    }
    return got;
}

// What stands at position i of the tree line, for a message.
static std::string found_at(size_t i)
{
    if (i >= arbre.size())
        return "end of line";
    unsigned char c = static_cast<unsigned char>(arbre[i]);
    if (c < 32 || c == 127)
        return "byte " + std::to_string(int(c));
    return std::string("'") + char(c) + "'";
}

[[noreturn]] static void arbre_malformed(size_t i, const std::string &what)
{
    erreur_fatale("The tree of the systematic frame " + arbre_path + " is malformed at character " +
                  std::to_string(i + 1) + " of line 2: " + what + ", " + found_at(i) + " found");
}

// True when position i holds c.
static bool arbre_at(size_t i, char c)
{
    return i < arbre.size() && arbre[i] == c;
}

void remplir_noeud(size_t *cursor)
{
    size_t start = *cursor;
    size_t colon = arbre.find_first_of(":(),;", start);
    if (!arbre_at(colon, ':'))
        arbre_malformed(std::min(colon, arbre.size()), "':' expected after the node name");
    // The branch text is not used; it runs to the character that ends the node.
    size_t end = arbre.find_first_of("(),;", colon + 1);
    if (arbre_at(end, '('))
        arbre_malformed(end, "',', ')' or ';' expected after the branch text");
    if (nb_groupe < MAX_GROUPE) {
        groupe.push_back(arbre.substr(start, std::min(colon - start, size_t(GROUPE_NAME))));
        pere_groupe.push_back(-1);
    }
    nb_groupe++;
    *cursor = std::min(end, arbre.size());
}

// The inner nodes are kept on an explicit stack, each with the number of its
// children parsed so far: a tree line can open thousands of brackets before
// its node count or its form is refused.
void creer_arbre(size_t *cursor)
{
    std::vector<char> pending;
    pending.push_back(0);
    ++*cursor;
    for (;;) {
        if (arbre_at(*cursor, '(')) {
            pending.push_back(0);
            ++*cursor;
            continue;
        }
        remplir_noeud(cursor);
        sans_pere.push_back(nb_groupe - 1);
        for (;;) {
            if (pending.back() == 0) {
                if (!arbre_at(*cursor, ','))
                    arbre_malformed(*cursor, "',' expected after the first child");
                pending.back() = 1;
                ++*cursor;
                break;
            }
            if (!arbre_at(*cursor, ')'))
                arbre_malformed(*cursor, "')' expected after the second child");
            ++*cursor;
            pending.pop_back();
            remplir_noeud(cursor);
            // The node just named is the parent of the last two parsed.
            const int pere = nb_groupe - 1;
            for (int k = 0; k < 2; k++) {
                if (sans_pere.back() < int(pere_groupe.size()))
                    pere_groupe[size_t(sans_pere.back())] = pere < int(pere_groupe.size()) ? pere : -1;
                sans_pere.pop_back();
            }
            sans_pere.push_back(pere);
            if (pending.empty())
                return;
        }
    }
}

void read_frame()
{
    read_frame_FRA(frame_path(no_frame));
}

void read_frame_FRA(const std::string &path)
{
    arbre_path = path;
    ali_stream f;
    ali_open(f, arbre_path.c_str());
    std::string version;
    size_t length = 0;
    frame_line(f, version, 0, &length, nullptr);
    if (!frame_line(f, arbre, MAX_TREE + 1, &length, nullptr))
        arbre.clear();
    ali_close(f);
    if (length > MAX_TREE)
        erreur_fatale("The systematic frame line is too long (MAXIMUM = " + std::to_string(MAX_TREE) + ")");

    groupe.clear();
    pere_groupe.clear();
    sans_pere.clear();
    nb_groupe = 0;
    size_t cursor = 0;
    if (!arbre_at(0, '('))
        arbre_malformed(0, "'(' expected at the start of the tree");
    creer_arbre(&cursor);
    if (!arbre_at(cursor, ';'))
        arbre_malformed(cursor, "';' expected after the root");
    for (size_t i = cursor + 1; i < arbre.size(); i++)
        if (arbre[i] != ' ' && arbre[i] != '\t' && arbre[i] != '\r')
            arbre_malformed(i, "nothing but blanks expected after the final ';'");
    if (nb_groupe < MAX_GROUPE) {
        groupe.push_back(cupboard);
        pere_groupe.push_back(-1);
    }
    nb_groupe++;
    if (nb_groupe > MAX_GROUPE - 1)
        erreur_fatale("There are too many groups: maximum = " + std::to_string(MAX_GROUPE) + "; here there are " +
                      std::to_string(nb_groupe));
    std::string().swap(arbre);
}

// ---- "korda.ref" ----

// The next line of f without its line feed, its first MAX_REF_LINE
// characters (a path); false at the end of the file.
static bool ref_line(FILE *f, std::string &text)
{
    text.clear();
    int c;
    bool got = false;
    while ((c = std::getc(f)) != EOF) {
        got = true;
        if (c == '\n')
            break;
        if (text.size() < MAX_REF_LINE)
            text.push_back(char(c));
    }
    return got;
}

// True when path names a regular file that can be opened for reading.
static bool readable(const std::string &path)
{
    std::string why;
    return !path.empty() && readable_regular(path.c_str(), &why);
}

// The remembered species-group file as a path that can be opened: a name
// without a leading "/" lies in dir_DATA; a full path that no longer opens
// (a data tree moved or checked out elsewhere) gives way to the file of the
// same name in dir_DATA when there is one. Otherwise the path is kept as it is.
static std::string ref_nom_path(const std::string &line)
{
    if (line.empty())
        return line;
    if (line[0] != '/')
        return std::string(dir_DATA) + line;
    if (readable(line))
        return line;
    std::string here = std::string(dir_DATA) + line.substr(line.rfind('/') + 1);
    return readable(here) ? here : line;
}

void read_FRA_NOM()
{
    read_all_frame();
    no_frame = 0;
    file_NOM.clear();
    file_COL.clear();
    std::string path = std::string(dir_DATA) + file_REF;
    std::string why;
    FILE *f = fopen_regular(path.c_str(), &why);
    // A missing file is a first run; anything else of that name is said,
    // and the run goes on as without it.
    if (!f && file_exists(path.c_str()))
        affich_avert(reading_problem(file_REF, why).c_str(), 9);
    if (f) {
        std::string name, nom;
        ref_line(f, name);
        ref_line(f, nom);
        ref_line(f, file_COL);
        std::fclose(f);
        auto at = std::find(file_frame.begin(), file_frame.end(), name);
        no_frame = at == file_frame.end() ? 0 : int(at - file_frame.begin());
        file_NOM = ref_nom_path(nom);
    }
    // A file chosen or made here is remembered at once. Escape goes on
    // without groups, said once: every species is in "Cupboard" until a
    // file is chosen with F4.
    if (!readable(file_NOM)) {
        if (choice_file_NOM() == 0) {
            write_FRA_NOM();
        } else {
            file_NOM.clear();
            affich_choice_File_under();
            affich_message("No species-group file: every species is in the group \"Cupboard\". Choose or create "
                           "one with F4 in the list of alignments",
                           9);
        }
    }
    read_frame();
}

bool read_ref_FRA_NOM(std::string *frame, std::string *nom)
{
    frame->clear();
    nom->clear();
    std::string path = std::string(dir_DATA) + file_REF, why;
    FILE *f = fopen_regular(path.c_str(), &why);
    if (!f)
        return false;
    std::string name, line;
    ref_line(f, name);
    ref_line(f, line);
    std::fclose(f);
    if (!name.empty())
        *frame = std::string(dir_NARVEXE) + name + ".fra";
    *nom = ref_nom_path(line);
    return true;
}

void write_FRA_NOM()
{
    // Replaced whole: a failed write (a full disk) leaves the previous
    // reference file as it was, for this program and the others that share
    // it; a link of that name is replaced, never written through.
    std::string path = std::string(dir_DATA) + file_REF;
    write_whole_file(path, file_frame[no_frame] + "\n" + file_NOM + "\n" + file_COL + "\n");
}

// ---- the frame list screen ----

static int liste_first; // index of the first name shown (D)
static int liste_shown; // names shown (V)

static void affich_liste_frame()
{
    _clearscreen(0);
    window_hp(1, 1, _nb_line, _nb_col, egacolors[7]);
    _settextcolor(egacolors[5]);
    _settextposition(2, 10);
    _outtext("List of existing systematic frames:");
}

void color_case_liste_frame(int index, int highlighted)
{
    _settextwindow(3, 3, _nb_line - 1, _nb_col - 2);
    _settextcolor(egacolors[highlighted ? 14 : 7]);
    _settextposition(index - liste_first + 1, 1);
    _outtext(file_frame[index].c_str());
}

// Clears the list area and draws the names shown from liste_first.
static void affich_noms_frame()
{
    _settextwindow(3, 3, _nb_line - 1, _nb_col - 2);
    _clearscreen(1);
    for (int i = liste_first; i < liste_first + liste_shown; i++)
        color_case_liste_frame(i, 0);
}

void choice_frame()
{
    liste_shown = std::min(_nb_line - 3, nb_frame);
    liste_first = 0;
    int last_first = nb_frame - liste_shown; // the largest D that still fills the area
    int cursor = 0;
    int drawn = -1; // D of the names on the screen, -1 when they must be drawn
    affich_liste_frame();
    for (;;) {
        if (drawn != liste_first) {
            affich_noms_frame();
            drawn = liste_first;
        }
        color_case_liste_frame(cursor, 1);
        int key = grx_read_key_or_resize();
        if (key == KEY_NEWSIZE) {
            // The terminal's new size: as many names as now fit, the cursor's still shown.
            open_window(banner);
            liste_shown = std::min(_nb_line - 3, nb_frame);
            last_first = nb_frame - liste_shown;
            liste_first = std::min(liste_first, last_first);
            if (cursor >= liste_first + liste_shown)
                liste_first = cursor - liste_shown + 1;
            affich_liste_frame();
            drawn = -1;
            continue;
        }
        switch (key) {
        case KEY_HOME:
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PGUP:
        case KEY_PGDN:
        case KEY_END:
            color_case_liste_frame(cursor, 0);
            break;
        default:
            break;
        }
        const int last_shown = liste_first + liste_shown - 1;
        switch (key) {
        case KEY_ENTER:
            if (confirme_choice_frame(cursor) == 0) {
                write_FRA_NOM();
                return;
            }
            affich_liste_frame();
            drawn = -1;
            break;
        case KEY_ESC:
            return;
        case KEY_F1:
            _aide_at("TARNOVEK", "SYSTEMATIC FRAMES", 7, 3, 23, _nb_col - 2);
            affich_liste_frame();
            drawn = -1;
            break;
        case KEY_HOME:
            liste_first = 0;
            cursor = 0;
            break;
        case KEY_UP:
            if (cursor > 0 && --cursor < liste_first)
                liste_first = std::max(liste_first - 10, 0);
            break;
        case KEY_DOWN:
            if (cursor < nb_frame - 1 && ++cursor > last_shown)
                liste_first = std::min(liste_first + 10, last_first);
            break;
        case KEY_PGUP:
            if (cursor != liste_first) {
                cursor = std::max(cursor - 10, liste_first);
            } else {
                liste_first = std::max(liste_first - 10, 0);
                cursor = liste_first;
            }
            break;
        case KEY_PGDN:
            if (cursor != last_shown) {
                cursor = std::min(cursor + 10, last_shown);
            } else {
                liste_first = std::min(liste_first + 10, last_first);
                cursor = liste_first + liste_shown - 1;
            }
            break;
        case KEY_END:
            liste_first = last_first;
            cursor = nb_frame - 1;
            break;
        default:
            break;
        }
    }
}

int confirme_choice_frame(int index)
{
    std::string path = frame_path(index);
    ali_stream f;
    std::string why;
    if (ali_try_open(f, path.c_str(), &why) != 0) {
        affich_avert(reading_problem(file_frame[index] + ".fra", why).c_str(), 9);
        return -1;
    }
    std::string version, tree;
    size_t length = 0, commas = 0;
    frame_line(f, version, MAX_VERSION, &length, nullptr);
    frame_line(f, tree, 0, &length, &commas);
    ali_close(f);

    window_hp(3, 3, 9, _nb_col - 2, egacolors[3]);
    _settextcolor(egacolors[10]);
    // Long paths and versions stop short of the panel's right side.
    const size_t width = size_t(_nb_col - 7);
    _settextposition(2, 3);
    _outtext(("Systematic frame: " + path).substr(0, width).c_str());
    _settextposition(3, 3);
    _outtext(("Version of " + version).substr(0, width).c_str());
    _settextposition(4, 3);
    _outtext(("There are " + std::to_string(commas + 1) + " terminal nodes").c_str());
    bool yes = enter_or_escape(6, 3, "ENTER:Confirm   ESCAPE:Cancel");
    _clearscreen(1);
    if (!yes)
        return -1;
    no_frame = index;
    read_frame();
    return 0;
}
