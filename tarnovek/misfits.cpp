// misfits.cpp: the group match of indels.cpp told by name, for the screens
// and the report: which sequences stand on which side of a site or of an
// indel character, the best node of a side and the sequences that do not fit
// it; and the order of the sequences by the frame, for the character view
// and the figure.
//
// The counts and the best nodes are those of match_groupe, from the same
// sides; this file only names the sequences behind them. Draws nothing.
#include "tarnovek.h"

#include <algorithm>

using namespace narv;

void sides_site(int s, std::vector<signed char> *side)
{
    const int undet = nb_char - 1;
    const int cupboard = nb_groupe - 1;
    side->assign(size_t(nb_spec), -1);
    for (int j = 0; j < nb_spec; j++) {
        if (no_groupe[size_t(j)] == cupboard)
            continue;
        if (spec_nuc[size_t(j)] == 1) {
            (*side)[size_t(j)] = 1;
            continue;
        }
        const char c = seq[size_t(j)][s];
        const int code = type_seq ? code_prot(c) : code_arn(c);
        if (code != undet)
            (*side)[size_t(j)] = 0;
    }
}

void calcul_indels_sides()
{
    calcul_indels(false);
    if (nb_indel > 0 && size_t(nb_spec) * size_t(nb_indel) <= MAX_SCORES)
        calcul_indels(true);
}

bool sides_indel(int c, std::vector<signed char> *side)
{
    const int cupboard = nb_groupe - 1;
    side->assign(size_t(nb_spec), -1);
    const car_indel &ch = indel[size_t(c)];
    const size_t nc = size_t(nb_indel);
    const bool matrix = matrice_indel.size() == size_t(nb_spec) * nc && nc > 0;
    if (matrix)
        for (int j = 0; j < nb_spec; j++)
            if (matrice_indel[size_t(j) * nc + size_t(c)] == '0')
                (*side)[size_t(j)] = 0;
    for (int k = 0; k < ch.with; k++)
        (*side)[size_t(membres_indel[ch.membres + size_t(k)])] = 1;
    for (int j = 0; j < nb_spec; j++)
        if (no_groupe[size_t(j)] == cupboard)
            (*side)[size_t(j)] = -1;
    return matrix;
}

void sides_swap(std::vector<signed char> *side)
{
    for (signed char &s : *side)
        if (s >= 0)
            s = static_cast<signed char>(1 - s);
}

void match_sides(const std::vector<signed char> &side, int *g, int *misfits)
{
    std::vector<int> in(size_t(std::max(nb_groupe, 1)), 0), out(in);
    for (int j = 0; j < nb_spec; j++) {
        if (side[size_t(j)] == 1)
            in[size_t(no_groupe[size_t(j)])]++;
        else if (side[size_t(j)] == 0)
            out[size_t(no_groupe[size_t(j)])]++;
    }
    int g_out, m_out;
    match_groupe(in.data(), out.data(), g, misfits, &g_out, &m_out);
}

void match_site(int s, int *g_res, int *m_res, int *g_gap, int *m_gap)
{
    std::vector<signed char> side;
    sides_site(s, &side);
    match_sides(side, g_res, m_res);
    sides_swap(&side);
    match_sides(side, g_gap, m_gap);
}

bool dans_groupe(int g, int node)
{
    // A parent comes after its children: the climb ends within nb_groupe steps.
    for (int steps = 0; g >= 0 && steps <= nb_groupe; steps++) {
        if (g == node)
            return true;
        g = size_t(g) < pere_groupe.size() ? pere_groupe[size_t(g)] : -1;
    }
    return false;
}

std::vector<int> misfits_groupe(const std::vector<signed char> &side, int node)
{
    std::vector<int> out;
    if (node < 0)
        return out;
    for (int j = 0; j < nb_spec; j++) {
        const bool inside = dans_groupe(no_groupe[size_t(j)], node);
        if ((side[size_t(j)] == 1 && !inside) || (side[size_t(j)] == 0 && inside))
            out.push_back(j);
    }
    return out;
}

std::string nom_groupe_misfits(int g, int misfits)
{
    if (g < 0)
        return "no group";
    std::string text = groupe[size_t(g)];
    if (misfits > 0)
        text += " +" + std::to_string(misfits);
    return text;
}

std::vector<int> ordre_frame()
{
    std::vector<int> rows(size_t(std::max(nb_spec, 0)));
    for (int j = 0; j < nb_spec; j++)
        rows[size_t(j)] = j;
    // "Cupboard" is the last entry of the group table: its sequences come last.
    std::stable_sort(rows.begin(), rows.end(),
                     [](int a, int b) { return no_groupe[size_t(a)] < no_groupe[size_t(b)]; });
    return rows;
}
