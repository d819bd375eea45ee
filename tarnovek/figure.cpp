// figure.cpp: the figure of an indel for a paper, an SVG drawing: the
// excerpt of the alignment around a range of columns, one row per sequence in
// the frame's order, the rows of a group together under its name, the range
// boxed, gaps shaded, residues coloured, a title and a scale of column
// numbers. The window's character view shows the same excerpt with the
// palette's colours of the same classes (couleur_residu).
//
// Colour schemes, by residue class: proteins in Zappo's colours (aliphatic
// ILVAM salmon, aromatic FWY orange, positive KRH blue, negative DE red,
// hydrophilic STNQ green, P and G magenta, C yellow); nucleotides in the
// colours of the usual nucleotide scheme (A green, C orange, G red, T and U
// blue). Other residue codes are left white. Draws nothing on the screen.
#include "tarnovek.h"

#include <algorithm>
#include <cstring>

using namespace narv;

// One class of residues: its letters, the figure's colour, the palette's.
struct classe_residu {
    const char *letters;
    const char *fill;
    int ega;
};
static const classe_residu classes_prot[] = {
    {"ILVAM", "#ffafaf", 12}, {"FWY", "#ffc800", 6}, {"KRH", "#6464ff", 9},  {"DE", "#ff0000", 4},
    {"STNQ", "#00ff00", 10},  {"PG", "#ff00ff", 13}, {"C", "#ffff00", 14},
};
static const classe_residu classes_nuc[] = {
    {"A", "#64f73f", 10},
    {"C", "#ffb340", 6},
    {"G", "#eb413c", 12},
    {"TU", "#3c88ee", 9},
};

// The class of a residue of the current alphabet, nullptr for none.
static const classe_residu *classe_of(char c)
{
    if (c == '\0')
        return nullptr;
    if (type_seq) {
        for (const classe_residu &k : classes_prot)
            if (std::strchr(k.letters, c))
                return &k;
    } else {
        for (const classe_residu &k : classes_nuc)
            if (std::strchr(k.letters, c))
                return &k;
    }
    return nullptr;
}

// A gap as the gap statistics count it: blank, or the characters of code 0.
static bool is_gap(char c)
{
    unsigned char g[4];
    gap_chars(g);
    for (unsigned char x : g)
        if (static_cast<unsigned char>(c) == x)
            return true;
    return false;
}

int couleur_residu(char c)
{
    if (is_gap(c))
        return 8;
    const classe_residu *k = classe_of(c);
    return k ? k->ega : 7;
}

// A text as SVG's character data and attribute values take it.
static std::string xml_text(const std::string &t)
{
    std::string out;
    for (char c : t) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters have no place in XML: shown as "?".
            out += static_cast<unsigned char>(c) < 32 ? '?' : c;
        }
    }
    return out;
}

// The side of character c whose group fits better, the gap's on a tie; false
// for the residues' side.
static bool gap_side_indel(const car_indel &ch)
{
    return ch.groupe_without < 0 || (ch.groupe_with >= 0 && ch.misfits_with <= ch.misfits_without);
}

int clade_indel(int c)
{
    const car_indel &ch = indel[size_t(c)];
    return gap_side_indel(ch) ? ch.groupe_with : ch.groupe_without;
}

std::string label_indel(int c)
{
    const car_indel &ch = indel[size_t(c)];
    if (ch.groupe_with < 0 && ch.groupe_without < 0)
        return "Gap in " + std::to_string(ch.with) + " sequences (no groups)";
    const bool gap_side = gap_side_indel(ch);
    std::vector<signed char> side;
    const bool all_known = sides_indel(c, &side);
    if (!gap_side)
        sides_swap(&side);
    const int g = gap_side ? ch.groupe_with : ch.groupe_without;
    const int misfits = gap_side ? ch.misfits_with : ch.misfits_without;
    std::string text = std::string(gap_side ? "Gap" : "Residues") + " carried by " + nom_groupe_misfits(g, misfits);
    if (misfits == 0)
        return text + ", exact";
    std::vector<int> names = misfits_groupe(side, g);
    text += "; misfits: ";
    for (size_t k = 0; k < names.size(); k++)
        text += (k ? ", " : "") + ident[size_t(names[k])];
    // Without the matrix the sequences scored 0 are not known by name.
    if (!all_known && int(names.size()) < misfits)
        text += (names.empty() ? "" : ", ") + std::to_string(misfits - int(names.size())) + " more";
    return text;
}

// Sizes of the drawing, in pixels.
constexpr int CELL_W = 11, CELL_H = 16, MARGIN = 12, FONT = 13;
constexpr int GROUP_GAP = 6; // between the rows of two groups
constexpr double CHAR_W = 7.9; // width of a character of the labels, near enough

std::string figure_indel(int start, int end, int context, const std::string &file, const std::string &label,
                         int clade)
{
    const int a = std::max(0, start - context), b = std::min(nb_nuc - 1, end + context);
    const int ncol = b - a + 1;
    const std::vector<int> rows = ordre_frame();
    const bool groups = nb_groupe > 1;
    size_t group_chars = 0, name_chars = 0;
    for (int j : rows) {
        name_chars = std::max(name_chars, ident[size_t(j)].size());
        if (groups)
            group_chars = std::max(group_chars, groupe[size_t(no_groupe[size_t(j)])].size());
    }
    const int group_w = groups ? int(double(group_chars) * CHAR_W) + 14 : 0;
    const int name_w = int(double(name_chars) * CHAR_W) + 10;
    const int x0 = MARGIN + group_w + name_w; // the excerpt's first column
    const int title_h = label.empty() ? 30 : 48;
    const int scale_h = 22;
    int clade_top = -1, clade_bottom = -1; // the rows of the named group's members
    const int y0 = MARGIN + title_h + scale_h; // the first row's top
    int nblocks = 0;
    for (size_t i = 0; i < rows.size(); i++)
        if (i == 0 || no_groupe[size_t(rows[i])] != no_groupe[size_t(rows[i - 1])])
            nblocks++;
    const int height_rows = int(rows.size()) * CELL_H + (groups ? (nblocks - 1) * GROUP_GAP : 0);
    const std::string columns = std::to_string(start + 1) + "-" + std::to_string(end + 1);
    const std::string title = file + ", columns " + columns + " (" + std::to_string(ncol) + " columns shown, " +
                              std::to_string(a + 1) + "-" + std::to_string(b + 1) + ")";
    // The named group's bracket right of the excerpt, over its members' rows.
    const int clade_w = clade >= 0 ? 16 + int(double(groupe[size_t(clade)].size()) * CHAR_W) : 0;
    const int width = std::max({x0 + ncol * CELL_W + clade_w + MARGIN, MARGIN * 2 + int(double(title.size()) * 10.0),
                                MARGIN * 2 + int(double(label.size()) * CHAR_W)});
    const int height = y0 + height_rows + MARGIN + 18;

    std::string out;
    auto num = [](double v) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", v);
        std::string s = t;
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
            s.resize(s.size() - 2);
        return s;
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
    out += "<title>" + xml_text(file) + ", columns " + columns + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<g font-family=\"DejaVu Sans Mono, Liberation Mono, Courier New, monospace\" font-size=\"" +
           std::to_string(FONT) + "\">\n";
    out += "<text x=\"" + num(MARGIN) + "\" y=\"" + num(MARGIN + 16) + "\" font-size=\"16\" font-weight=\"bold\">" +
           xml_text(title) + "</text>\n";
    if (!label.empty())
        out += "<text x=\"" + num(MARGIN) + "\" y=\"" + num(MARGIN + 36) + "\">" + xml_text(label) + "</text>\n";

    // The scale: a tick at every fifth column, the number at every tenth.
    const int scale_y = y0 - 6;
    for (int p = a; p <= b; p++) {
        const int n = p + 1;
        const double x = x0 + (p - a) * CELL_W + CELL_W / 2.0;
        if (n % 5 == 0 || p == start || p == end)
            out += "<line x1=\"" + num(x) + "\" y1=\"" + num(scale_y) + "\" x2=\"" + num(x) + "\" y2=\"" +
                   num(scale_y - (n % 10 == 0 ? 6 : 3)) + "\" stroke=\"#000000\"/>\n";
        if (n % 10 == 0)
            out += "<text x=\"" + num(x) + "\" y=\"" + num(scale_y - 8) + "\" text-anchor=\"middle\" font-size=\"11\">" +
                   std::to_string(n) + "</text>\n";
    }

    // The rows, a group's together; its name on its first row and a bracket over its rows.
    int y = y0;
    size_t block_from = 0;
    int block_top = y0;
    for (size_t i = 0; i < rows.size(); i++) {
        const int j = rows[i];
        const int g = no_groupe[size_t(j)];
        if (groups && i > 0 && g != no_groupe[size_t(rows[i - 1])])
            y += GROUP_GAP;
        if (i == 0 || g != no_groupe[size_t(rows[i - 1])]) {
            block_from = i;
            block_top = y;
            if (groups)
                out += "<text x=\"" + num(MARGIN) + "\" y=\"" + num(y + CELL_H - 4) + "\" font-weight=\"bold\">" +
                       xml_text(groupe[size_t(g)]) + "</text>\n";
        }
        out += "<text x=\"" + num(MARGIN + group_w) + "\" y=\"" + num(y + CELL_H - 4) + "\" font-style=\"italic\">" +
               xml_text(ident[size_t(j)]) + "</text>\n";
        const char *r = seq[size_t(j)];
        for (int p = a; p <= b; p++) {
            const double x = x0 + (p - a) * CELL_W;
            const char c = r[p];
            const classe_residu *k = classe_of(c);
            const bool gap = is_gap(c);
            if (gap)
                out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(CELL_W) + "\" height=\"" +
                       num(CELL_H) + "\" fill=\"#c8c8c8\"/>\n";
            else if (k)
                out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(CELL_W) + "\" height=\"" +
                       num(CELL_H) + "\" fill=\"" + k->fill + "\"/>\n";
            if (c != ' ')
                out += "<text x=\"" + num(x + CELL_W / 2.0) + "\" y=\"" + num(y + CELL_H - 4) +
                       "\" text-anchor=\"middle\"" + (gap ? " fill=\"#707070\"" : "") + ">" +
                       xml_text(std::string(1, c)) + "</text>\n";
        }
        if (clade >= 0 && dans_groupe(g, clade)) {
            if (clade_top < 0)
                clade_top = y;
            clade_bottom = y + CELL_H;
        }
        const bool last = i + 1 == rows.size() || no_groupe[size_t(rows[i + 1])] != g;
        if (groups && last && i >= block_from) {
            const double bx = MARGIN + group_w - 6;
            out += "<line x1=\"" + num(bx) + "\" y1=\"" + num(block_top + 2) + "\" x2=\"" + num(bx) + "\" y2=\"" +
                   num(y + CELL_H - 2) + "\" stroke=\"#000000\"/>\n";
        }
        y += CELL_H;
    }

    // The box over the chosen columns, all rows.
    out += "<rect x=\"" + num(x0 + (start - a) * CELL_W) + "\" y=\"" + num(y0 - 1) + "\" width=\"" +
           num((end - start + 1) * CELL_W) + "\" height=\"" + num(y - y0 + 2) +
           "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>\n";
    if (clade_top >= 0) {
        // Members of the group are together in the frame's order, misfits between them included.
        const double cx = x0 + ncol * CELL_W + 6;
        out += "<path d=\"M" + num(cx) + " " + num(clade_top + 2) + " h4 V" + num(clade_bottom - 2) + " h-4\" fill=\"none\" "
               "stroke=\"#000000\"/>\n";
        out += "<text x=\"" + num(cx + 8) + "\" y=\"" + num((clade_top + clade_bottom) / 2.0 + 4) +
               "\" font-weight=\"bold\">" + xml_text(groupe[size_t(clade)]) + "</text>\n";
    }
    out += "<text x=\"" + num(MARGIN) + "\" y=\"" + num(y + 16) + "\" font-size=\"10\" fill=\"#505050\">" +
           std::string(type_seq ? "Residues in Zappo colours" : "Nucleotides: A green, C orange, G red, T/U blue") +
           "; gaps shaded; columns " + columns + " boxed. tarnovek</text>\n";
    out += "</g>\n</svg>\n";
    return out;
}
