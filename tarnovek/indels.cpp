// indels.cpp: the indel characters of the current alignment (simple indel
// coding: each distinct run of gap columns of some sequence, terminal gaps
// excepted, is one character) and the group match of a set of sequences
// against the nodes of the systematic frame.
//
// Owns indel, nb_indel, membres_indel and matrice_indel. The all-gap columns
// (delcom, from stat_position) are left out as if removed; columns keep their
// numbers in the file. Each row is read once; the characters are found by
// hashing (start, end) of the runs, and the sequences scored - or ? for a
// character are found from the runs and missing stretches that are open at
// its start or begin inside it, so that no character is compared with every
// sequence. Draws nothing.
#include "tarnovek.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace narv;

std::vector<car_indel> indel;
int nb_indel;
std::vector<int> membres_indel;
std::vector<char> matrice_indel;

// A stretch of columns of one sequence: a run of gaps inside it, or a
// missing stretch (its terminal gaps, its ? and X).
struct stretch {
    int x, y; // first and last kept column
    int row;
};

// A run of one sequence: its row and its character.
struct run_of {
    int row, id;
};

// Classes of the bytes of a row.
enum { RESIDUE = 0, GAP = 1, MISSING = 2 };

// ---- hashing (start, end) ----

// Open addressing on 64-bit keys (start << 32 | end); 0 is an empty slot,
// never a key since a run inside a sequence never starts at column 0.
struct run_hash {
    std::vector<uint64_t> keys;
    std::vector<int> ids;
    int shift = 64;
    int count = 0;
};

static size_t run_slot(const run_hash &h, uint64_t key)
{
    return size_t((key * 0x9E3779B97F4A7C15ull) >> h.shift);
}

static void run_hash_init(run_hash &h, int bits)
{
    h.keys.assign(size_t(1) << bits, 0);
    h.ids.assign(size_t(1) << bits, -1);
    h.shift = 64 - bits;
    h.count = 0;
}

// The id of key, a new one (the count so far) when it is not there.
static int run_hash_id(run_hash &h, uint64_t key)
{
    const size_t mask = h.keys.size() - 1;
    for (size_t i = run_slot(h, key);; i = (i + 1) & mask) {
        if (h.keys[i] == key)
            return h.ids[i];
        if (h.keys[i] == 0) {
            if (size_t(h.count + 1) * 2 > h.keys.size()) {
                // Half full: twice the room, the keys placed again.
                run_hash bigger;
                run_hash_init(bigger, 64 - h.shift + 1);
                for (size_t k = 0; k < h.keys.size(); k++)
                    if (h.keys[k]) {
                        size_t j = run_slot(bigger, h.keys[k]);
                        while (bigger.keys[j])
                            j = (j + 1) & (bigger.keys.size() - 1);
                        bigger.keys[j] = h.keys[k];
                        bigger.ids[j] = h.ids[k];
                    }
                bigger.count = h.count;
                h = std::move(bigger);
                return run_hash_id(h, key);
            }
            h.keys[i] = key;
            h.ids[i] = h.count;
            return h.count++;
        }
    }
}

// ---- the group match ----

static std::vector<int> sub_in, sub_out;

void match_groupe(const int *in, const int *out, int *g_in, int *m_in, int *g_out, int *m_out)
{
    *g_in = *g_out = -1;
    *m_in = *m_out = 0;
    const int n = nb_groupe - 1; // "Cupboard" is no node of the frame
    if (n <= 0)
        return;
    sub_in.assign(in, in + n);
    sub_out.assign(out, out + n);
    int n_in = 0, n_out = 0;
    for (int g = 0; g < n; g++) {
        n_in += in[g];
        n_out += out[g];
    }
    // Post-order: a node's children come before it, so one pass sums each subtree.
    for (int g = 0; g < n; g++) {
        const int p = pere_groupe[size_t(g)];
        if (p >= 0 && p < n) {
            sub_in[size_t(p)] += sub_in[size_t(g)];
            sub_out[size_t(p)] += sub_out[size_t(g)];
        }
    }
    int held_in = 0, held_out = 0;
    for (int g = 0; g < n; g++) {
        const int held = sub_in[size_t(g)] + sub_out[size_t(g)];
        if (held == 0)
            continue;
        const int mi = n_in - sub_in[size_t(g)] + sub_out[size_t(g)];
        const int mo = n_out - sub_out[size_t(g)] + sub_in[size_t(g)];
        // Ascending order: on equal misfits and size the earlier node stays.
        if (*g_in < 0 || mi < *m_in || (mi == *m_in && held < held_in)) {
            *g_in = g;
            *m_in = mi;
            held_in = held;
        }
        if (*g_out < 0 || mo < *m_out || (mo == *m_out && held < held_out)) {
            *g_out = g;
            *m_out = mo;
            held_out = held;
        }
    }
    if (n_in == 0) {
        *g_in = -1;
        *m_in = 0;
    }
    if (n_out == 0) {
        *g_out = -1;
        *m_out = 0;
    }
}

// ---- the characters ----

// The classes of the bytes for the current alphabet: a gap as the gap
// statistics count it (blank, -, *), missing for ? and X, a residue otherwise.
static void indel_classes(unsigned char cls[256])
{
    std::memset(cls, RESIDUE, 256);
    unsigned char g[4];
    gap_chars(g);
    for (unsigned char c : g)
        cls[c] = GAP;
    cls[static_cast<unsigned char>('?')] = MISSING;
    cls[static_cast<unsigned char>('X')] = MISSING;
}

// The first column from j to l (l + 1 when none) whose byte is not a
// residue. Most of a row is residues: thirty-two bytes are tested at once
// where the processor can.
#if defined(__x86_64__)
__attribute__((target("avx2"))) static int next_special_avx2(const unsigned char *row, int j, int l)
{
    const __m256i blank = _mm256_set1_epi8(' '), dash = _mm256_set1_epi8('-'), star = _mm256_set1_epi8('*');
    const __m256i query = _mm256_set1_epi8('?'), x = _mm256_set1_epi8('X'), dollar = _mm256_set1_epi8('$');
    for (; j + 32 <= l + 1; j += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + j));
        __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, blank), _mm256_cmpeq_epi8(v, dash)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(v, star), _mm256_cmpeq_epi8(v, query)));
        hit = _mm256_or_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(v, x), _mm256_cmpeq_epi8(v, dollar)));
        unsigned mask = unsigned(_mm256_movemask_epi8(hit));
        if (mask)
            return j + __builtin_ctz(mask);
    }
    return j;
}
#endif

static int next_special(const unsigned char *row, int j, int l, const unsigned char *cls)
{
#if defined(__x86_64__)
    if (cpu_vector_level() == 2)
        j = next_special_avx2(row, j, l);
#endif
    while (j <= l && cls[row[j]] == RESIDUE)
        j++;
    return j;
}

void calcul_indels(bool matrix)
{
    indel.clear();
    membres_indel.clear();
    matrice_indel.clear();
    nb_indel = 0;
    const int n = nb_nuc;

    // The kept columns: a stretch of the file is cut to its first and last.
    const size_t cols = static_cast<size_t>(n);
    std::vector<int> next_kept(cols + 1), prev_kept(cols), kept_before(cols + 1);
    {
        std::vector<char> all_gap(cols, 0);
        for (int col : delcom)
            all_gap[size_t(col)] = 1;
        int k = 0, last = -1;
        for (int col = 0; col < n; col++) {
            kept_before[size_t(col)] = k;
            if (!all_gap[size_t(col)]) {
                k++;
                last = col;
            }
            prev_kept[size_t(col)] = last;
        }
        kept_before[size_t(n)] = k;
        next_kept[size_t(n)] = n;
        for (int col = n - 1; col >= 0; col--)
            next_kept[size_t(col)] = all_gap[size_t(col)] ? next_kept[size_t(col) + 1] : col;
    }

    unsigned char cls[256];
    indel_classes(cls);
    std::vector<run_of> runs; // in row order
    std::vector<stretch> missing;
    run_hash h;
    run_hash_init(h, 12);
    auto add = [&](std::vector<stretch> &to, int row, int x, int y) {
        x = next_kept[size_t(x)];
        y = prev_kept[size_t(y)];
        if (x <= y)
            to.push_back({x, y, row});
    };

    // One pass over each row: its terminal gaps, its runs of gaps and of ? or X.
    for (int r = 0; r < nb_spec; r++) {
        const unsigned char *row = reinterpret_cast<const unsigned char *>(seq[size_t(r)]);
        int f = 0, l = n - 1;
        while (f < n && cls[row[f]] == GAP)
            f++;
        if (f == n) {
            if (n > 0)
                add(missing, r, 0, n - 1);
            continue;
        }
        while (cls[row[l]] == GAP)
            l--;
        if (f > 0)
            add(missing, r, 0, f - 1);
        if (l < n - 1)
            add(missing, r, l + 1, n - 1);
        for (int j = f; j <= l;) {
            j = next_special(row, j, l, cls);
            if (j > l)
                break;
            const unsigned char c = cls[row[j]];
            int k = j + 1;
            while (k <= l && cls[row[k]] == c)
                k++;
            if (c == GAP) {
                const int x = next_kept[size_t(j)], y = prev_kept[size_t(k - 1)];
                if (x <= y)
                    runs.push_back({r, run_hash_id(h, uint64_t(x) << 32 | uint64_t(uint32_t(y)))});
            } else {
                add(missing, r, j, k - 1);
            }
            j = k;
        }
    }

    // The characters in the order of (start, end), the runs renumbered so.
    const int nc = h.count;
    std::vector<uint64_t> key_of(static_cast<size_t>(nc));
    for (size_t i = 0; i < h.keys.size(); i++)
        if (h.keys[i])
            key_of[size_t(h.ids[i])] = h.keys[i];
    std::vector<int> order(static_cast<size_t>(nc));
    for (int c = 0; c < nc; c++)
        order[size_t(c)] = c;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key_of[size_t(a)] < key_of[size_t(b)]; });
    std::vector<int> rank(static_cast<size_t>(nc));
    for (int c = 0; c < nc; c++)
        rank[size_t(order[size_t(c)])] = c;
    indel.resize(size_t(nc));
    nb_indel = nc;
    for (int c = 0; c < nc; c++) {
        car_indel &ch = indel[size_t(c)];
        const uint64_t key = key_of[size_t(order[size_t(c)])];
        ch.start = int(key >> 32);
        ch.end = int(uint32_t(key));
        ch.length = kept_before[size_t(ch.end) + 1] - kept_before[size_t(ch.start)];
        ch.with = 0;
    }
    // The sequences scored 1, character by character, in row order.
    for (run_of &s : runs) {
        s.id = rank[size_t(s.id)];
        indel[size_t(s.id)].with++;
    }
    size_t at = 0;
    for (car_indel &ch : indel) {
        ch.membres = at;
        at += size_t(ch.with);
    }
    membres_indel.resize(at);
    {
        std::vector<size_t> fill(static_cast<size_t>(nc));
        for (int c = 0; c < nc; c++)
            fill[size_t(c)] = indel[size_t(c)].membres;
        for (const run_of &s : runs)
            membres_indel[fill[size_t(s.id)]++] = s.row;
    }
    std::vector<run_of>().swap(runs);

    // Both kinds of stretches by their first column.
    auto by_start = [n](std::vector<stretch> &v) {
        std::vector<int> count(size_t(n) + 1, 0);
        for (const stretch &s : v)
            count[size_t(s.x) + 1]++;
        for (int col = 0; col < n; col++)
            count[size_t(col) + 1] += count[size_t(col)];
        std::vector<stretch> sorted(v.size());
        for (const stretch &s : v)
            sorted[size_t(count[size_t(s.x)]++)] = s;
        v.swap(sorted);
    };
    by_start(missing);

    if (matrix)
        matrice_indel.assign(size_t(nb_spec) * size_t(nc), '0');
    const bool groups = nb_groupe > 1;
    const int cupboard = nb_groupe - 1;
    std::vector<int> in(size_t(std::max(nb_groupe, 1)), 0), unknown_in(in), out(in), eligible(in);
    if (groups)
        for (int r = 0; r < nb_spec; r++)
            if (no_groupe[size_t(r)] != cupboard)
                eligible[size_t(no_groupe[size_t(r)])]++;
    std::vector<unsigned> seen(static_cast<size_t>(nb_spec), 0); // character + 1 that last counted the row as unknown
    // Characters begun at or before the start, missing stretches the same.
    std::vector<int> open_chars;
    std::vector<int> open_missing;
    int next_char = 0;
    size_t next_missing = 0;
    std::vector<int> unknown_rows;

    for (int c = 0; c < nc; c++) {
        car_indel &ch = indel[size_t(c)];
        const int a = ch.start, b = ch.end;
        const unsigned stamp = unsigned(c) + 1;
        unknown_rows.clear();
        for (; next_char < nc && indel[size_t(next_char)].start <= a; next_char++)
            open_chars.push_back(next_char);
        while (next_missing < missing.size() && missing[next_missing].x <= a)
            open_missing.push_back(int(next_missing++));
        // A longer run over the whole character: -. A row has one run at a.
        for (size_t i = 0; i < open_chars.size();) {
            const car_indel &o = indel[size_t(open_chars[i])];
            if (o.end < a) {
                open_chars[i] = open_chars.back();
                open_chars.pop_back();
                continue;
            }
            if (o.end >= b && open_chars[i] != c)
                for (int k = 0; k < o.with; k++) {
                    const int row = membres_indel[o.membres + size_t(k)];
                    unknown_rows.push_back(row);
                    seen[size_t(row)] = stamp;
                    if (matrix)
                        matrice_indel[size_t(row) * size_t(nc) + size_t(c)] = '-';
                }
            i++;
        }
        // Missing in a column of the range, neither 1 nor - (a row scored so
        // has gaps over the whole range): ?.
        auto missing_row = [&](int row) {
            if (seen[size_t(row)] == stamp)
                return;
            seen[size_t(row)] = stamp;
            unknown_rows.push_back(row);
            if (matrix)
                matrice_indel[size_t(row) * size_t(nc) + size_t(c)] = '?';
        };
        for (size_t i = 0; i < open_missing.size();) {
            const stretch &s = missing[size_t(open_missing[i])];
            if (s.y < a) {
                open_missing[i] = open_missing.back();
                open_missing.pop_back();
                continue;
            }
            missing_row(s.row);
            i++;
        }
        for (size_t i = next_missing; i < missing.size() && missing[i].x <= b; i++)
            missing_row(missing[i].row);

        ch.unknown = int(unknown_rows.size());
        ch.without = nb_spec - ch.with - ch.unknown;
        const int *m = membres_indel.data() + ch.membres;
        if (matrix)
            for (int k = 0; k < ch.with; k++)
                matrice_indel[size_t(m[k]) * size_t(nc) + size_t(c)] = '1';
        ch.groupe_with = ch.groupe_without = -1;
        ch.misfits_with = ch.misfits_without = 0;
        if (!groups)
            continue;
        for (int k = 0; k < ch.with; k++)
            if (no_groupe[size_t(m[k])] != cupboard)
                in[size_t(no_groupe[size_t(m[k])])]++;
        for (int row : unknown_rows)
            if (no_groupe[size_t(row)] != cupboard)
                unknown_in[size_t(no_groupe[size_t(row)])]++;
        for (int g = 0; g < cupboard; g++)
            out[size_t(g)] = eligible[size_t(g)] - in[size_t(g)] - unknown_in[size_t(g)];
        match_groupe(in.data(), out.data(), &ch.groupe_with, &ch.misfits_with, &ch.groupe_without,
                     &ch.misfits_without);
        std::fill(in.begin(), in.end(), 0);
        std::fill(unknown_in.begin(), unknown_in.end(), 0);
    }
}
