// consensus.cpp: the analysis of one site of the search for putative shared
// gaps. The species split into those with a residue at the site and the
// others (a gap or an undetermined character); each side gets its species
// and group counts and a consensus over the window of up to 60 columns
// around the site, with the share of its species that carry each consensus
// character. calcul_consensus computes all this and draws nothing;
// affich_consensus draws it into the search screen of search.cpp
// (recherche_consensus does both); imprimer appends it, as text, to the
// report channel sortie.
//
// Owns the state below, rebuilt for every site. A side without species (a
// site where every species has a gap or an undetermined character) has no
// consensus: an empty string, nothing drawn, an empty share row in the report.
#include "tarnovek.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace narv;

std::vector<int> spec_nuc;
int nbspecnuc;
int nbgroupenuc;
int nbgroupedel;
std::vector<int> no_groupe1;
std::vector<int> no_groupe2;
int debut, fin;
char cons1[CONS_MAX + 2], cons2[CONS_MAX + 2];
int pc_cons1[CONS_MAX + 2], pc_cons2[CONS_MAX + 2];
int nb_pres1[30], nb_pres2[30];

constexpr int CODE_SLOT = 32; // counts of one window column: room for every residue code
constexpr int PREFETCH_ROWS = 16; // rows read ahead in the pass over the species

// Per-group stamp of the last site at which the group was met on each side:
// a group is new to a side's list when its stamp is not the current one.
static std::vector<unsigned> mark_nuc, mark_del;
static unsigned stamp;

// Counts per side (0 residue, 1 gap), window column and code, filled in one
// pass over the species: each row is read once, over the window's bytes only.
static uint16_t tally[2][CONS_MAX * CODE_SLOT];

// Residue code of every byte for the current alphabet. The reader accepts
// no character without a code; anything else would count as undetermined.
static void consensus_codes(unsigned char code[256])
{
    const int undet = nb_char - 1;
    for (int c = 0; c < 256; c++) {
        int k = type_seq ? code_prot(char(c)) : code_arn(char(c));
        code[c] = static_cast<unsigned char>(k < 0 ? undet : k);
    }
}

// Consensus code of one column of one side over total species (> 0): the
// most frequent code, the lowest on a tie. The share leaves the undetermined
// species out unless they are the consensus themselves; the denominator is
// then at least the consensus count, so never 0.
static int consensus_column(const uint16_t *count, int total, int *share)
{
    const int undet = nb_char - 1;
    int best = 0;
    for (int c = 1; c < nb_char; c++)
        if (count[c] > count[best])
            best = c;
    int d = total - (best == undet ? 0 : count[undet]);
    *share = 10 * count[best] / d;
    return best;
}

static void affich_number(int row, int col, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%7d", value);
    _settextposition(row, col);
    _outtext(text);
}

// One cell of a consensus row: the colour of its share, on blue in the site's
// column.
static void put_cons(int row, int col, char ch, int share, bool at_site)
{
    choice_couleur(share);
    if (at_site)
        _setbgcolor(egacolors[1]);
    const char one[2] = {ch, '\0'};
    _settextposition(row, col);
    _outtext(one);
    _setbgcolor(egacolors[0]);
}

void calcul_consensus(int s)
{
    nbspecnuc = nbgroupenuc = nbgroupedel = 0;
    spec_nuc.assign(size_t(nb_spec), 0);
    no_groupe1.clear();
    no_groupe2.clear();
    if (mark_nuc.size() < size_t(nb_groupe)) {
        mark_nuc.assign(size_t(nb_groupe), 0);
        mark_del.assign(size_t(nb_groupe), 0);
        stamp = 0;
    }
    stamp++;

    debut = std::max(s - 30, 0);
    fin = std::min(s + 30, nb_nuc);
    const int width = fin - debut;
    unsigned char code[256];
    consensus_codes(code);
    const int undet = nb_char - 1;
    std::memset(tally, 0, sizeof tally);

    for (int j = 0; j < nb_spec; j++) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(seq[size_t(j)]);
        // Rows lie far apart in memory: ask early for the window of a row
        // further on, so that its cache lines are there when it comes.
        if (j + PREFETCH_ROWS < nb_spec) {
            const char *ahead = seq[size_t(j + PREFETCH_ROWS)] + debut;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + width - 1);
        }
        const int c = code[row[s]];
        const int g = no_groupe[size_t(j)];
        const int side = c == 0 || c == undet;
        if (side == 0) {
            spec_nuc[size_t(j)] = 1;
            if (mark_nuc[size_t(g)] != stamp) {
                mark_nuc[size_t(g)] = stamp;
                no_groupe1.push_back(g);
                nbgroupenuc++;
            }
            nbspecnuc++;
        } else if (mark_del[size_t(g)] != stamp) {
            mark_del[size_t(g)] = stamp;
            no_groupe2.push_back(g);
            nbgroupedel++;
        }
        uint16_t *t = tally[side];
        const unsigned char *w = row + debut;
        for (int k = 0; k < width; k++)
            t[k * CODE_SLOT + code[w[k]]]++;
    }

    const int residue_count = nbspecnuc, gap_count = nb_spec - nbspecnuc;
    cons1[0] = cons2[0] = '\0';
    std::fill(pc_cons1, pc_cons1 + CONS_MAX + 2, 0);
    std::fill(pc_cons2, pc_cons2 + CONS_MAX + 2, 0);
    for (int p = debut; p < fin; p++) {
        const int k = p - debut;
        const uint16_t *t1 = tally[0] + k * CODE_SLOT, *t2 = tally[1] + k * CODE_SLOT;
        for (int b = 0; b < nb_char; b++) {
            nb_pres1[b] = t1[b];
            nb_pres2[b] = t2[b];
        }
        if (residue_count > 0) {
            cons1[k] = caractere[consensus_column(t1, residue_count, &pc_cons1[k])];
            cons1[k + 1] = '\0';
        }
        if (gap_count > 0) {
            cons2[k] = caractere[consensus_column(t2, gap_count, &pc_cons2[k])];
            cons2[k + 1] = '\0';
        }
    }
}

void affich_consensus(int s)
{
    char text[32];
    _settextwindow(24, 28, 24, 32);
    _settextposition(1, 1);
    _settextcolor(egacolors[14]);
    _setbgcolor(egacolors[1]);
    std::snprintf(text, sizeof text, "%4d", s + 1);
    _outtext(text);
    _setbgcolor(egacolors[0]);

    // The species of the residue side, 13 rows of them: at 80 columns four
    // a row, cut to 16 characters (the first 52); wider, as many columns as
    // fit, each as wide as the longest name of the side needs.
    int name_w = 16, per_row = 4;
    if (_nb_col > 80) {
        size_t longest = 1;
        for (int j = 0; j < nb_spec; j++)
            if (spec_nuc[size_t(j)] == 1)
                longest = std::max(longest, ident[size_t(j)].size());
        name_w = int(std::min(longest, size_t(_nb_col - 6)));
        per_row = std::max(1, (_nb_col - 4 + 2) / (name_w + 2));
    }
    _settextwindow(3, 3, 16, std::max(78, _nb_col - 2));
    _settextcolor(egacolors[7]);
    _clearscreen(1);
    for (int j = 0, n = 0; j < nb_spec && n / per_row + 1 <= 13; j++) {
        if (spec_nuc[size_t(j)] != 1)
            continue;
        _settextposition(n / per_row + 1, (n % per_row) * (name_w + 2) + 1);
        _outtext(ident[size_t(j)].substr(0, size_t(name_w)).c_str());
        n++;
    }

    _settextwindow(21, 64, 22, 78);
    _settextcolor(egacolors[13]);
    affich_number(1, 1, nbspecnuc);
    affich_number(2, 1, nb_spec - nbspecnuc);
    _settextcolor(egacolors[14]);
    affich_number(1, 9, nbgroupenuc);
    affich_number(2, 9, nbgroupedel);

    _settextwindow(21, 3, 22, 63);
    _clearscreen(1);
    const int residue_count = nbspecnuc, gap_count = nb_spec - nbspecnuc;
    for (int p = debut; p < fin; p++) {
        const int k = p - debut, c = p - s + 31;
        if (residue_count > 0)
            put_cons(1, c, cons1[k], pc_cons1[k], p == s);
        // On screen the gap side shows "-" where both sides agree on a residue.
        if (gap_count > 0)
            put_cons(2, c, residue_count > 0 && cons2[k] == cons1[k] && cons2[k] != caractere[0] ? '-' : cons2[k],
                     pc_cons2[k], p == s);
    }
}

void recherche_consensus(int s)
{
    calcul_consensus(s);
    affich_consensus(s);
}

// The share row of one side: a blank for 10, the digit otherwise.
static void imprimer_shares(std::string &out, const char *cons, const int *pc)
{
    for (size_t k = 0; cons[k]; k++)
        out += pc[k] == 10 ? ' ' : char('0' + pc[k]);
}

// A text of a file (a name, an identifier, a group) as the report gives it:
// escaped on a terminal, which would obey its control characters; as it is
// in a file or a pipe.
static std::string imprimer_text(const std::string &t, bool terminal)
{
    return terminal ? shown_text(t) : t;
}

int imprimer(int s)
{
    const bool terminal = sortie == stdout && ::isatty(STDOUT_FILENO);
    char when[64];
    date(when);
    char line[256];
    std::string out = "FILE " + imprimer_text(path_ALI(0), terminal) + " - " + when + "\n\n";
    std::snprintf(line, sizeof line, "Here is the list of %d species (%d groups) with no deletions at position %d\n",
                  nbspecnuc, nbgroupenuc, s + 1);
    out += line;
    for (int j = 0; j < nb_spec; j++)
        if (spec_nuc[size_t(j)] == 1)
            out += imprimer_text(ident[size_t(j)], terminal) + " , " +
                   imprimer_text(groupe[size_t(no_groupe[size_t(j)])], terminal) + "\n";
    out += "Here is their consensus sequence:\n";
    imprimer_shares(out, cons1, pc_cons1);
    out += "\n" + std::string(cons1) + "\n";
    out += std::string(size_t(std::min(s, 30)), ' ');
    // The caret alone, with no backspace after it: a terminal or an editor
    // shows the report as it stands.
    std::snprintf(line, sizeof line, "^ position : %d\n", s + 1);
    out += line;
    std::snprintf(line, sizeof line, "\nHere is the list of %d species (%d groups) with a deletion at position %d\n",
                  nb_spec - nbspecnuc, nbgroupedel, s + 1);
    out += line;
    out += std::string(cons2) + "\n";
    imprimer_shares(out, cons2, pc_cons2);
    out += "\n\n\n";
    return write_report(out);
}
