// indels.cpp: the indel characters of the current alignment (simple indel
// coding: each distinct run of gap columns of some sequence, terminal gaps
// excepted, is one character) and the group match of a set of sequences
// against the nodes of the systematic frame.
//
// Owns indel, nb_indel, membres_indel and matrice_indel. The all-gap columns
// (delcom, from stat_position) are left out as if removed; columns keep their
// numbers in the file. Each row is read once: for --indels the reader gives
// it to indel_row as it reads it and keeps no row (the memory is that of the
// runs, not of the file), otherwise calcul_indels gives it the stored rows.
// indel_row finds the row's runs of gaps and of ? and X sixty-four columns
// at a time from bit masks (made with AVX2 or SSE2 where the processor has
// them) and numbers each distinct (start, end), in the columns of the file:
// the all-gap columns are known only at the end of the read, and a run of
// the file maps to the kept columns one to one. A run is most often the one
// found last at its first column (related rows share their indels): that
// one is taken without hashing. The sequences scored - or ? for a character
// are found from the runs and missing stretches that are open at its start
// or begin inside it, so that no character is compared with every sequence.
// Draws nothing.
#include "tarnovek.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace narv;

std::vector<car_indel> indel;
int nb_indel;
std::vector<int, large_allocator<int>> membres_indel;
std::vector<char> matrice_indel;

// A stretch of columns of one sequence: a run of gaps inside it, or a
// missing stretch (its terminal gaps, its ? and X).
struct stretch {
    int x, y; // first and last kept column
    int row;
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

// ---- the runs of the rows ----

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

// The character ids of the runs, row after row, in pieces that are never
// moved (a growing vector would copy them all, and touch fresh memory, at
// every doubling), of large pages; the pieces are kept for the next
// alignment. Filled through at and end (indel_row), next_piece when full.
struct id_list {
    static constexpr size_t PIECE = size_t(1) << 19; // ids a piece (2 MiB)
    std::vector<int *> pieces;
    size_t full = 0; // ids in the pieces before the one being filled
    bool large = false; // the pieces after the first in large pages
    int *begin = nullptr, *at = nullptr, *end = nullptr;
    id_list() = default;
    id_list(const id_list &) = delete;
    id_list &operator=(const id_list &) = delete;
    ~id_list()
    {
        for (int *p : pieces)
            unmap_large(p, PIECE * sizeof(int));
    }
    size_t size() const { return full + size_t(at - begin); }
    void clear()
    {
        full = 0;
        begin = at = end = nullptr;
    }
    void next_piece()
    {
        if (begin)
            full += PIECE;
        const size_t k = full / PIECE;
        if (k == pieces.size()) {
            void *p = map_large(PIECE * sizeof(int), k > 0 || large);
            if (!p)
                throw std::bad_alloc();
            pieces.push_back(static_cast<int *>(p));
        }
        begin = at = pieces[k];
        end = begin + PIECE;
    }
};

// What the rows hold, in the columns of the file (the all-gap columns are
// known only once every row is read): the distinct runs of gaps inside the
// sequences with their rows, and the missing stretches. Gathered one row at
// a time, by the reader as it reads (indel_row) or from the stored rows.
struct row_runs {
    int rows = 0;
    unsigned char cls[256];
    unsigned char gap[4];
    run_hash h;                         // (first << 32 | last) -> character id, in the order found
    std::vector<uint64_t> key_of;       // character id -> its key
    std::vector<int> with;              // character id -> the rows that have it
    struct last_run {
        int end, id;
    };
    std::vector<last_run> last;         // by first column: the run last found there and its id
    id_list ids;                        // each row's runs, row after row
    std::vector<size_t> row_end;        // where each row's ids end in ids
    std::vector<stretch> missing;       // y == INT_MAX: to the last column
    std::vector<uint64_t> gaps, unknown; // one row's columns, 64 a word: gap, missing
};

static row_runs rr;

// The gap and missing bits of the first words * 64 bytes of row.
static void row_masks_plain(const unsigned char *row, size_t words, uint64_t *g, uint64_t *m)
{
    for (size_t w = 0; w < words; w++) {
        uint64_t gw = 0, mw = 0;
        for (int k = 0; k < 64; k++) {
            const unsigned char c = rr.cls[row[w * 64 + size_t(k)]];
            gw |= uint64_t(c == GAP) << k;
            mw |= uint64_t(c == MISSING) << k;
        }
        g[w] = gw;
        m[w] = mw;
    }
}

#if defined(__x86_64__)
// Sixteen bytes at a time (SSE2, which every x86-64 processor has).
static void row_masks_sse2(const unsigned char *row, size_t words, uint64_t *g, uint64_t *m)
{
    const __m128i g0 = _mm_set1_epi8(char(rr.gap[0])), g1 = _mm_set1_epi8(char(rr.gap[1]));
    const __m128i g2 = _mm_set1_epi8(char(rr.gap[2])), g3 = _mm_set1_epi8(char(rr.gap[3]));
    const __m128i query = _mm_set1_epi8('?'), x = _mm_set1_epi8('X');
    for (size_t w = 0; w < words; w++) {
        uint64_t gw = 0, mw = 0;
        for (int q = 0; q < 4; q++) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + w * 64 + size_t(q) * 16));
            const __m128i gap = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, g0), _mm_cmpeq_epi8(v, g1)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, g2), _mm_cmpeq_epi8(v, g3)));
            const __m128i mis = _mm_or_si128(_mm_cmpeq_epi8(v, query), _mm_cmpeq_epi8(v, x));
            gw |= uint64_t(unsigned(_mm_movemask_epi8(gap))) << (16 * q);
            mw |= uint64_t(unsigned(_mm_movemask_epi8(mis))) << (16 * q);
        }
        g[w] = gw;
        m[w] = mw;
    }
}

// Thirty-two bytes at a time.
__attribute__((target("avx2"))) static void row_masks_avx2(const unsigned char *row, size_t words, uint64_t *g,
                                                           uint64_t *m)
{
    const __m256i g0 = _mm256_set1_epi8(char(rr.gap[0])), g1 = _mm256_set1_epi8(char(rr.gap[1]));
    const __m256i g2 = _mm256_set1_epi8(char(rr.gap[2])), g3 = _mm256_set1_epi8(char(rr.gap[3]));
    const __m256i query = _mm256_set1_epi8('?'), x = _mm256_set1_epi8('X');
    for (size_t w = 0; w < words; w++) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + w * 64));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + w * 64 + 32));
        const __m256i gap_a = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, g0), _mm256_cmpeq_epi8(a, g1)),
                                              _mm256_or_si256(_mm256_cmpeq_epi8(a, g2), _mm256_cmpeq_epi8(a, g3)));
        const __m256i gap_b = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, g0), _mm256_cmpeq_epi8(b, g1)),
                                              _mm256_or_si256(_mm256_cmpeq_epi8(b, g2), _mm256_cmpeq_epi8(b, g3)));
        const __m256i mis_a = _mm256_or_si256(_mm256_cmpeq_epi8(a, query), _mm256_cmpeq_epi8(a, x));
        const __m256i mis_b = _mm256_or_si256(_mm256_cmpeq_epi8(b, query), _mm256_cmpeq_epi8(b, x));
        g[w] = uint64_t(unsigned(_mm256_movemask_epi8(gap_a))) | uint64_t(unsigned(_mm256_movemask_epi8(gap_b))) << 32;
        m[w] = uint64_t(unsigned(_mm256_movemask_epi8(mis_a))) | uint64_t(unsigned(_mm256_movemask_epi8(mis_b))) << 32;
    }
}
#endif

// The character id of the run first..last (in the columns of the file),
// a new one when it is the first such run.
static int run_id(int first, int last)
{
    const uint64_t key = uint64_t(first) << 32 | uint64_t(uint32_t(last));
    const int id = run_hash_id(rr.h, key);
    if (size_t(id) == rr.key_of.size()) {
        rr.key_of.push_back(key);
        rr.with.push_back(0);
    }
    return id;
}

void indel_row(int r, const unsigned char *row, size_t len)
{
    if (r == 0) {
        rr.rows = 0;
        indel_classes(rr.cls);
        gap_chars(rr.gap);
        run_hash_init(rr.h, 12);
        rr.key_of.clear();
        rr.with.clear();
        std::fill(rr.last.begin(), rr.last.end(), row_runs::last_run{-1, -1});
        rr.ids.clear();
        // A large file: its first piece too in large pages (a small one
        // touches only the small pages of its ids).
        rr.ids.large = stat_ALI.st_size >= (off_t(16) << 20);
        rr.row_end.clear();
        rr.missing.clear();
    }
    rr.rows = r + 1;
    if (rr.last.size() < len)
        rr.last.resize(len, {-1, -1});
    // The row's columns 64 at a time, and one more after its end, a gap (as
    // the blank that fills a shorter row): its last run is always open there.
    const size_t full = len / 64, words = full + 1;
    if (rr.gaps.size() < words) {
        rr.gaps.resize(words);
        rr.unknown.resize(words);
    }
    uint64_t *const g = rr.gaps.data(), *const m = rr.unknown.data();
    const int level = vector_level();
#if defined(__x86_64__)
    if (level == 2)
        row_masks_avx2(row, full, g, m);
    else if (level == 1)
        row_masks_sse2(row, full, g, m);
    else
#endif
        row_masks_plain(row, full, g, m);
    (void)level;
    {
        const size_t base = full * 64, rest = len - base;
        uint64_t gw = ~uint64_t(0) << rest, mw = 0;
        for (size_t k = 0; k < rest; k++) {
            const unsigned char c = rr.cls[row[base + k]];
            gw |= uint64_t(c == GAP) << k;
            mw |= uint64_t(c == MISSING) << k;
        }
        g[full] = gw;
        m[full] = mw;
    }

    // The runs of gap bits and of missing bits: a run begins at a bit set
    // after one clear, and ends before a bit clear after one set.
    // (What changes at each run is kept in locals here, put back at the end.)
    row_runs::last_run *const last_at = rr.last.data();
    int *with = rr.with.data();
    int *at = rr.ids.at, *end = rr.ids.end;
    auto run = [&](int first, int last) {
        if (first == 0) {
            rr.missing.push_back({0, last, r}); // terminal gaps at the start
            return;
        }
        int id;
        if (last_at[first].end == last) {
            id = last_at[first].id; // the run found last at this column, as in most related rows
        } else {
            id = run_id(first, last);
            with = rr.with.data();
            last_at[first] = {last, id};
        }
        with[id]++;
        if (at == end) {
            rr.ids.at = at;
            rr.ids.next_piece();
            at = rr.ids.at;
            end = rr.ids.end;
        }
        *at++ = id;
    };
    int gap_open = -1, missing_open = -1;
    uint64_t gap_carry = 0, missing_carry = 0;
    for (size_t w = 0; w < words; w++) {
        const int base = int(w * 64);
        const uint64_t gw = g[w], shifted = gw << 1 | gap_carry;
        uint64_t starts = gw & ~shifted, ends = ~gw & shifted;
        gap_carry = gw >> 63;
        // A run open from the words before ends at the first end; then
        // each start has its end, but the last start when none is left.
        if (gap_open >= 0 && ends) {
            run(gap_open, base + __builtin_ctzll(ends) - 1);
            ends &= ends - 1;
            gap_open = -1;
        }
        while (starts) {
            const int first = base + __builtin_ctzll(starts);
            starts &= starts - 1;
            if (!ends) {
                gap_open = first;
                break;
            }
            run(first, base + __builtin_ctzll(ends) - 1);
            ends &= ends - 1;
        }
        const uint64_t mw = m[w];
        if ((mw | missing_carry) == 0)
            continue;
        const uint64_t mshifted = mw << 1 | missing_carry;
        uint64_t mstarts = mw & ~mshifted, mends = ~mw & mshifted;
        missing_carry = mw >> 63;
        for (;;) {
            if (missing_open < 0) {
                if (!mstarts)
                    break;
                missing_open = base + __builtin_ctzll(mstarts);
                mstarts &= mstarts - 1;
            } else {
                if (!mends)
                    break;
                rr.missing.push_back({missing_open, base + __builtin_ctzll(mends) - 1, r});
                mends &= mends - 1;
                missing_open = -1;
            }
        }
    }
    // Terminal gaps at the end (the whole row when it is all gaps), to the
    // last column of the alignment.
    rr.missing.push_back({gap_open, INT_MAX, r});
    rr.ids.at = at;
    rr.row_end.push_back(rr.ids.size());
}

// ---- the characters ----

void calcul_indels(bool matrix)
{
    indel.clear();
    membres_indel.clear();
    matrice_indel.clear();
    nb_indel = 0;
    const int n = nb_nuc;
    // Rows the reader kept are gathered here; otherwise the reader gave
    // them to indel_row as it read them.
    if (seq.size() == size_t(nb_spec))
        for (int r = 0; r < nb_spec; r++)
            indel_row(r, reinterpret_cast<const unsigned char *>(seq[size_t(r)]), size_t(n));
    if (rr.rows != nb_spec || nb_spec == 0)
        erreur_fatale("The rows of the alignment were not read for the indels");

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

    // A run of the file keeps the columns from the first kept one at or
    // after its start to the last kept one at or before its end, none when
    // all its columns are all-gap. Two distinct runs never keep the same
    // columns (the columns beside a run are not gaps of its row, hence
    // kept), and the order of (start, end) stays: the characters are the
    // runs of the file that keep a column, in the order of their keys.
    const int found = int(rr.key_of.size());
    std::vector<int> order;
    order.reserve(size_t(found));
    for (int id = 0; id < found; id++) {
        const uint64_t key = rr.key_of[size_t(id)];
        if (next_kept[size_t(key >> 32)] <= prev_kept[size_t(uint32_t(key))])
            order.push_back(id);
    }
    std::sort(order.begin(), order.end(),
              [](int a, int b) { return rr.key_of[size_t(a)] < rr.key_of[size_t(b)]; });
    const int nc = int(order.size());
    // The runs that keep no column go to character nc, whose one place
    // takes them all (no branch on a test that the data decide).
    std::vector<int> rank(static_cast<size_t>(found), nc);
    indel.resize(size_t(nc));
    nb_indel = nc;
    size_t at = 0;
    for (int c = 0; c < nc; c++) {
        const int id = order[size_t(c)];
        rank[size_t(id)] = c;
        car_indel &ch = indel[size_t(c)];
        const uint64_t key = rr.key_of[size_t(id)];
        ch.start = next_kept[size_t(key >> 32)];
        ch.end = prev_kept[size_t(uint32_t(key))];
        ch.length = kept_before[size_t(ch.end) + 1] - kept_before[size_t(ch.start)];
        ch.with = rr.with[size_t(id)];
        ch.membres = at;
        at += size_t(ch.with);
    }
    // The sequences scored 1, character by character, in row order.
    membres_indel.resize(at + 1);
    {
        std::vector<size_t> fill(static_cast<size_t>(nc) + 1);
        std::vector<size_t> step(static_cast<size_t>(nc) + 1, 1);
        for (int c = 0; c < nc; c++)
            fill[size_t(c)] = indel[size_t(c)].membres;
        fill[size_t(nc)] = at;
        step[size_t(nc)] = 0;
        int *const to = membres_indel.data();
        size_t k = 0;
        for (int r = 0; r < nb_spec; r++) {
            const size_t end = rr.row_end[size_t(r)];
            while (k < end) {
                // The ids of this row in this piece.
                const int *piece = rr.ids.pieces[k / id_list::PIECE];
                const size_t from = k % id_list::PIECE, stop = std::min(end - k, id_list::PIECE - from) + from;
                for (size_t i = from; i < stop; i++) {
                    const size_t c = size_t(rank[size_t(piece[i])]);
                    to[fill[c]] = r;
                    fill[c] += step[c];
                }
                k += stop - from;
            }
        }
    }
    membres_indel.pop_back();

    // The missing stretches in the kept columns.
    std::vector<stretch> missing;
    missing.reserve(rr.missing.size());
    for (const stretch &s : rr.missing) {
        const int y = std::min(s.y, n - 1);
        if (s.x > y)
            continue;
        const int kx = next_kept[size_t(s.x)], ky = prev_kept[size_t(y)];
        if (kx <= ky)
            missing.push_back({kx, ky, s.row});
    }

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
