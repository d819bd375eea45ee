// ali.cpp: the ALI alignment reader. Owns the alignment tables (file name,
// header texts, identifiers, sequences, alphabet) and the buffered line
// reading that the rewrite of gaps.cpp shares.
//
// A file is read through one large buffer; every limit of the format (10,000
// records, 49,997 characters a record line) is checked before anything is
// stored past it. Header lines may be of any length: their first 99
// characters are kept, and the rewrite copies them whole.
#include "tarnovek.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool // the header is written for C
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif
#endif

using namespace narv;

std::string file_ALI;
char mol[MAX_HEAD + 1];
char domaine[MAX_HEAD + 1];
int nb_spec;
int nb_nuc;
std::vector<std::string> ident;
std::vector<char *> seq;
int type_seq;
char caractere[30];
int nb_char;
std::string ligne;
std::string conseil_ALI;
int ali_vector_level = -1;
void (*ali_row_hook)(int row, const unsigned char *text, size_t len) = nullptr;
std::string path_ALI(int mode)
{
    return (mode == -1 ? std::string() : std::string(dir_SEQ)) + file_ALI;
}

struct stat stat_ALI;

constexpr size_t READ_BLOCK = 1 << 18;

static const char alphabet_prot[] = "*ACDEFGHIKLMNPQRSTVWY X?-";
static const char alphabet_nuc[] = "*UGKCYSBAWRDMHVN T?X-";

// For each byte: its upper-case form when the current alphabet accepts it,
// 0 otherwise. Set with the alphabet by the first sequence.
static unsigned char accepted[256];
#if defined(__x86_64__)
// The same set for a test sixteen bytes at a time: a byte belongs to it when
// the bit of its high half is set in the entry of its low half (every
// accepted byte is below 128, whose high halves are 0 to 7).
static unsigned char set_low[16], set_high[16];
#endif

// The sequence block: rows one after the other while the file is read, each
// with its terminator, then spaced to nb_nuc + 1 once the length is known.
// A row shorter than the longest one so far is blank-filled to its length
// at once, so that the rows of an alignment of equal lines (or of lines that
// only get shorter) are read straight into their final places.
// Anonymous memory, so that only what is used is ever touched, and it can
// grow without copying; it is made ready (its pages allocated) a few
// megabytes at a time ahead of the rows, in one call instead of a fault for
// every page. A large block is asked for in large pages (2 MiB): with small
// ones the processor's page walks take most of the time of a big file's
// reading and writing (five to ten times that of the large pages on a
// 40 MB or 500 MB alignment). They are asked for only up to the last whole
// large page of what is needed, so that the block takes no more memory than
// with small pages, and a small alignment keeps small pages. The pages are
// allocated in the batches above, not on faults while the rows are read.
static char *block;
static size_t block_size;  // bytes mapped
static size_t block_ready; // bytes made ready
static size_t block_need;  // bytes asked for: those beyond are made ready only when used
static size_t block_used;
static size_t row_room; // bytes a row takes while reading: the longest line so far + 1
static std::vector<size_t> row_start; // rows while reading: offsets in the block

// The text of the file other than its sequence lines (the header lines, the
// identifier and comment lines, whole, as read), and where the part before
// each sequence line ends in it: the rewrite puts the rows back between
// them without reading the file a second time.
static std::string other_text;
static std::vector<size_t> other_end;

// The gap counts of the columns, made while the rows are stored (each row is
// then at hand): gaps counted in every line as read, and the number of lines
// of each length, for the blanks that fill the shorter rows.
static unsigned char gap_char[4];
static std::vector<uint16_t> gap_count;
static std::vector<int> rows_of_length;
static bool counts_match; // gap_count holds the counts of the rows in seq
// The rows of this read go to ali_row_hook, and none is kept (the hook as
// the read began: it may be changed after).
static bool rows_given;

bool ali_rows_in_place = false;
// The rows of this read stay where they lie in the mapped file (see
// ali_rows_in_place): file_rows says where, and the mapping is kept after
// the read (rows_map), until the next read.
static bool rows_in_file;
static std::vector<file_row> file_rows;
static std::vector<std::unique_ptr<char[]>> row_copies; // rows that were not in the mapping
static char *rows_map;
static size_t rows_map_size;

static void drop_rows_map()
{
    if (rows_map)
        ::munmap(rows_map, rows_map_size);
    rows_map = nullptr;
    rows_map_size = 0;
    rows_in_file = false;
    std::vector<file_row>().swap(file_rows);
    row_copies.clear();
}

const std::vector<file_row> *rows_in_file_ALI()
{
    return rows_in_file && rows_map ? &file_rows : nullptr;
}

// size bytes of anonymous memory beginning at a multiple of align (a power
// of two), where large pages can be used; MAP_FAILED when there is none.
static void *map_aligned(size_t size, size_t align)
{
    void *p = ::mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return p;
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    size_t head = (align - start % align) % align;
    if (head > 0)
        ::munmap(p, head);
    ::munmap(static_cast<char *>(p) + head + size, align - head);
    return static_cast<char *>(p) + head;
}

// The mapping at p of size bytes grown to size bytes, in place or moved to
// a place aligned as map_aligned gives it, so that its large pages move
// whole; MAP_FAILED when there is no room.
static void *grow_aligned(void *p, size_t old_size, size_t size, size_t align)
{
    void *q = ::mremap(p, old_size, size, 0);
    if (q != MAP_FAILED)
        return q;
    void *to = map_aligned(size, align);
    if (to == MAP_FAILED)
        return ::mremap(p, old_size, size, MREMAP_MAYMOVE);
    q = ::mremap(p, old_size, size, MREMAP_MAYMOVE | MREMAP_FIXED, to);
    if (q == MAP_FAILED)
        ::munmap(to, size);
    return q;
}

void *map_large(size_t size, bool large_pages)
{
    constexpr size_t large_page = size_t(2) << 20, page = 4096;
    size = (size + page - 1) / page * page;
    void *p = map_aligned(size, large_page);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    if (large_pages && size >= large_page)
        ::madvise(p, size, MADV_HUGEPAGE); // advice only: small pages where refused
#endif
    return p;
}

void unmap_large(void *p, size_t size)
{
    if (p)
        ::munmap(p, (size + 4095) / 4096 * 4096);
}

static void block_reserve(size_t need)
{
    if (need <= block_size)
        return;
    constexpr size_t large_page = size_t(2) << 20, page = 4096;
    size_t size = std::max(need, block_size + block_size / 2);
    // Whole small pages only: a large page is used only where the block
    // covers all of it, so its partial last one takes no more than it needs.
    size = (size + page - 1) / page * page;
    // A block too small for large pages needs no aligned place.
    void *p = block ? grow_aligned(block, block_size, size, large_page)
              : size < 2 * large_page
                  ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                  : map_aligned(size, large_page);
    if (p == MAP_FAILED)
        erreur_fatale("Insufficient available memory (alignment of " + std::to_string(need) + " bytes)");
    block = static_cast<char *>(p);
    block_size = size;
    block_need = need;
#ifdef MADV_HUGEPAGE
    // On the whole block, which stays one mapping that can grow.
    if (size >= 2 * large_page)
        ::madvise(block, size, MADV_HUGEPAGE); // advice only: small pages where refused
#endif
}

// Makes the block ready up to need (within what is mapped). Where the
// system cannot, the pages come one fault at a time as before. The batches
// grow with what is ready (64 KiB to 4 MiB): a small alignment does not pay
// for megabytes of pages it never uses.
static void block_prepare(size_t need)
{
    if (need <= block_ready)
        return;
    // A small block is left to the faults: one call would cost more than they do.
    if (block_size < (size_t(256) << 10)) {
        block_ready = block_size;
        return;
    }
    const size_t ahead = std::clamp(block_ready, size_t(64) << 10, size_t(4) << 20);
    size_t to = std::max(need, std::min(block_need, block_ready + ahead));
    to = std::min(block_size, (to + 4095) / 4096 * 4096); // the next batch begins on a page

#ifdef MADV_POPULATE_WRITE
    if (::madvise(block + block_ready, to - block_ready, MADV_POPULATE_WRITE) != 0)
        to = block_size; // not available: leave it to the faults
#endif
    block_ready = to;
}

static char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// ---- buffered reading ----

void ali_open(ali_stream &f, const char *path)
{
    std::string why;
    if (ali_try_open(f, path, &why) != 0)
        erreur_fatale(reading_problem(path, why));
}

// Files from this size on are mapped rather than read (may_map): a smaller
// one is read whole in one call.
constexpr size_t MAP_FROM = READ_BLOCK;

int ali_try_open(ali_stream &f, const char *path, std::string *why, bool may_map)
{
    // A file known to be small is read through a buffer of its size (taken
    // from the heap, not mapped and unmapped for the run).
    size_t size = READ_BLOCK;
    f.fd = held_file_ALI(path, &f.held);
    f.own = f.fd < 0;
    if (f.held)
        f.status = *f.held;
    else if ((f.fd = open_regular(path, why, &f.status)) < 0)
        return -1;
    if (f.held || may_map)
        size = size_t(f.status.st_size);
    f.offset = 0;
    f.path = path;
    f.pos = f.end = 0;
    f.at_eof = false;
    f.mapped = false;
    if (may_map && size >= MAP_FROM) {
        void *p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, f.fd, 0);
        if (p != MAP_FAILED) {
            f.data = static_cast<char *>(p);
            f.room = f.end = size;
            f.offset = off_t(size);
            f.mapped = f.at_eof = true;
            return 0;
        }
    }
    f.buf = byte_block(std::clamp(size + 1, size_t(4096), READ_BLOCK));
    f.data = f.buf.data();
    f.room = f.buf.size();
    return 0;
}

// The end of a successful read whose rows stay in the file: the mapping is
// no longer the stream's.
static void keep_rows_map(ali_stream &f)
{
    if (f.mapped && f.data == rows_map) {
        f.mapped = false;
        f.data = nullptr;
        f.room = 0;
    }
}

void ali_close(ali_stream &f)
{
    if (f.mapped) {
        if (f.data == rows_map)
            drop_rows_map(); // the rows of a read that failed go with it
        else
            ::munmap(f.data, f.room);
    }
    f.mapped = false;
    if (f.fd >= 0 && f.own)
        ::close(f.fd);
    f.fd = -1;
    f.held = nullptr;
    f.buf = byte_block();
    f.data = nullptr;
    f.room = 0;
}

ali_stream::~ali_stream()
{
    ali_close(*this);
}

// Reads what the file gives into the buffer from its byte at; 0 at the end.
static size_t read_some(ali_stream &f, size_t at)
{
    ssize_t got;
    do
        got = ::pread(f.fd, f.data + at, f.room - at, f.offset);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        erreur_fatale("Problem in reading file " + f.path + " (" + std::strerror(errno) + ")");
    // A regular file gives less than asked only at its end: the locked file's
    // last read is not followed by one that gives nothing.
    if (f.held && got > 0 && size_t(got) < f.room - at)
        f.at_eof = true;
    f.offset += got;
    return size_t(got);
}

bool ali_piece(ali_stream &f, const char **p, size_t *n, bool *eol)
{
    if (f.pos == f.end) {
        if (f.at_eof)
            return false;
        size_t got = read_some(f, 0);
        if (got == 0) {
            f.at_eof = true;
            return false;
        }
        f.pos = 0;
        f.end = got;
    }
    const char *start = f.data + f.pos;
    const char *nl = static_cast<const char *>(std::memchr(start, '\n', f.end - f.pos));
    *p = start;
    *n = nl ? size_t(nl - start) + 1 : f.end - f.pos;
    *eol = nl != nullptr;
    f.pos += *n;
    return true;
}

// The next line as it lies in the buffer, *n its length without the line
// feed, when the buffer can hold it whole: the unread part is moved to the
// front and more of the file read after it when the line goes past the end.
// Nothing is consumed. False when no line feed ends it within the buffer.
static bool whole_line(ali_stream &f, const char **p, size_t *n)
{
    size_t searched = f.pos;
    for (;;) {
        const char *nl = static_cast<const char *>(
            std::memchr(f.data + searched, '\n', f.end - searched));
        if (nl) {
            *p = f.data + f.pos;
            *n = size_t(nl - *p);
            return true;
        }
        if (f.at_eof)
            return false;
        if (f.pos > 0) {
            std::memmove(f.data, f.data + f.pos, f.end - f.pos);
            f.end -= f.pos;
            f.pos = 0;
        }
        if (f.end == f.room)
            return false;
        searched = f.end;
        size_t got = read_some(f, f.end);
        if (got == 0) {
            f.at_eof = true;
            return false;
        }
        f.end += got;
    }
}

// One header line of any length: -1 when the file ends or the line does not
// begin with "#"; otherwise its first MAX_HEAD characters after the "#" go
// to text. A last line without its line feed is taken as it is.
static int read_header(ali_stream &f, char *text)
{
    std::string head;
    const char *p;
    size_t n;
    bool eol = false;
    while (!eol && ali_piece(f, &p, &n, &eol)) {
        other_text.append(p, n);
        if (head.size() < MAX_HEAD + 2)
            head.append(p, std::min(n, MAX_HEAD + 2 - head.size()));
    }
    if (head.empty() || head[0] != '#')
        return -1;
    size_t len = head.find('\n');
    if (len == std::string::npos)
        len = head.size();
    len = std::min(len - 1, size_t(MAX_HEAD));
    head.copy(text, len, 1);
    text[len] = '\0';
    return 0;
}

// Set by read_line when the line it refused where an identifier was needed
// holds nothing but residues: the sequence before it goes on, as in FASTA.
static bool residue_line;

// Whether a line (with its line feed) holds residue characters only, and some.
static bool holds_residues(const std::string &line)
{
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        n--;
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = upper(line[i]);
        if (!(c >= 'A' && c <= 'Z') && c != '-' && c != '*' && c != '?' && c != '.' && c != ' ')
            return false;
    }
    return true;
}

int read_line(ali_stream &f, bool any, int *no_line)
{
    residue_line = false;
    for (;;) {
        ligne.clear();
        const char *p;
        size_t n;
        bool eol = false, got = false;
        // Stop gathering once the line is known to be too long.
        while (!eol && ligne.size() <= MAX_LINE && ali_piece(f, &p, &n, &eol)) {
            got = true;
            ligne.append(p, n);
        }
        if (!got)
            return -2;
        ++*no_line;
        if (!eol || ligne.size() - 1 > MAX_LINE) {
            ligne = "Line " + std::to_string(*no_line) + " is too long";
            return -1;
        }
        if (ligne[0] == '#') {
            other_text += ligne;
            continue;
        }
        if (!any && ligne[0] != '>') {
            residue_line = holds_residues(ligne);
            ligne = "Line " + std::to_string(*no_line) + " is not properly formatted: need for >Identifier";
            return -1;
        }
        if (!any)
            other_text += ligne; // an identifier line
        ligne.pop_back();
        return 0;
    }
}

// Protein when the first sequence holds one of E, F, I, L, P, Q.
static void choose_alphabet(const char *line, size_t len)
{
    type_seq = 0;
    for (size_t j = 0; j < len; j++) {
        char u = upper(line[j]);
        if (u && std::strchr("EFILPQ", u)) {
            type_seq = 1;
            break;
        }
    }
    const char *alphabet = type_seq ? alphabet_prot : alphabet_nuc;
    std::strcpy(caractere, alphabet);
    nb_char = type_seq ? 22 : 17;
    std::memset(accepted, 0, sizeof accepted);
    for (int c = 0; c < 256; c++) {
        char u = upper(char(c));
        if (u && std::strchr(caractere, u))
            accepted[c] = static_cast<unsigned char>(u);
    }
#if defined(__x86_64__)
    std::memset(set_low, 0, sizeof set_low);
    for (int c = 0; c < 128; c++)
        if (accepted[c])
            set_low[c & 15] = static_cast<unsigned char>(set_low[c & 15] | 1 << (c >> 4));
    for (int h = 0; h < 16; h++)
        set_high[h] = h < 8 ? static_cast<unsigned char>(1 << h) : 0;
#endif
    gap_chars(gap_char);
}

static int is_gap(unsigned char c)
{
    return (c == gap_char[0]) | (c == gap_char[1]) | (c == gap_char[2]) | (c == gap_char[3]);
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) static size_t upper_checked_ssse3(const unsigned char *p, size_t n,
                                                                    unsigned char *out, uint16_t *count)
{
    const __m128i g0 = _mm_set1_epi8(char(gap_char[0])), g1 = _mm_set1_epi8(char(gap_char[1]));
    const __m128i g2 = _mm_set1_epi8(char(gap_char[2])), g3 = _mm_set1_epi8(char(gap_char[3]));
    const __m128i low_tab = _mm_loadu_si128(reinterpret_cast<const __m128i *>(set_low));
    const __m128i high_tab = _mm_loadu_si128(reinterpret_cast<const __m128i *>(set_high));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i a = _mm_set1_epi8('a'), sign = _mm_set1_epi8(char(0x80));
    const __m128i letters = _mm_set1_epi8(char(0x80 + 26)), case_bit = _mm_set1_epi8(0x20);
    size_t j = 0;
    for (; j + 16 <= n; j += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + j));
        __m128i lo = _mm_and_si128(v, nibble);
        __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
        __m128i in_set = _mm_and_si128(_mm_shuffle_epi8(low_tab, lo), _mm_shuffle_epi8(high_tab, hi));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(in_set, _mm_setzero_si128())))
            break;
        // a to z, as unsigned v - 'a' < 26, lose their case bit.
        __m128i lower = _mm_cmplt_epi8(_mm_xor_si128(_mm_sub_epi8(v, a), sign), letters);
        __m128i u = _mm_sub_epi8(v, _mm_and_si128(lower, case_bit));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), u);
        // A gap is all ones, -1 in each half of its count's width.
        __m128i gap = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(u, g0), _mm_cmpeq_epi8(u, g1)),
                                   _mm_or_si128(_mm_cmpeq_epi8(u, g2), _mm_cmpeq_epi8(u, g3)));
        __m128i *c = reinterpret_cast<__m128i *>(count + j);
        _mm_storeu_si128(c, _mm_sub_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(gap, gap)));
        _mm_storeu_si128(c + 1, _mm_sub_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(gap, gap)));
    }
    for (; j < n && accepted[p[j]]; j++) {
        out[j] = accepted[p[j]];
        count[j] = uint16_t(count[j] + is_gap(out[j]));
    }
    return j;
}

// The same thirty-two bytes at a time.
__attribute__((target("avx2"))) static size_t upper_checked_avx2(const unsigned char *p, size_t n,
                                                                  unsigned char *out, uint16_t *count)
{
    const __m256i g0 = _mm256_set1_epi8(char(gap_char[0])), g1 = _mm256_set1_epi8(char(gap_char[1]));
    const __m256i g2 = _mm256_set1_epi8(char(gap_char[2])), g3 = _mm256_set1_epi8(char(gap_char[3]));
    const __m256i low_tab = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(set_low)));
    const __m256i high_tab =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(set_high)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i a = _mm256_set1_epi8('a'), sign = _mm256_set1_epi8(char(0x80));
    const __m256i letters = _mm256_set1_epi8(char(0x80 + 26)), case_bit = _mm256_set1_epi8(0x20);
    size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + j));
        __m256i lo = _mm256_and_si256(v, nibble);
        __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
        __m256i in_set = _mm256_and_si256(_mm256_shuffle_epi8(low_tab, lo), _mm256_shuffle_epi8(high_tab, hi));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(in_set, _mm256_setzero_si256())))
            break;
        __m256i lower = _mm256_cmpgt_epi8(letters, _mm256_xor_si256(_mm256_sub_epi8(v, a), sign));
        __m256i u = _mm256_sub_epi8(v, _mm256_and_si256(lower, case_bit));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), u);
        __m256i gap = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(u, g0), _mm256_cmpeq_epi8(u, g1)),
                                      _mm256_or_si256(_mm256_cmpeq_epi8(u, g2), _mm256_cmpeq_epi8(u, g3)));
        // Each gap byte, all ones, widened to -1 for its column's count.
        __m256i *c = reinterpret_cast<__m256i *>(count + j);
        __m256i first = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(gap));
        __m256i second = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(gap, 1));
        _mm256_storeu_si256(c, _mm256_sub_epi16(_mm256_loadu_si256(c), first));
        _mm256_storeu_si256(c + 1, _mm256_sub_epi16(_mm256_loadu_si256(c + 1), second));
    }
    for (; j < n && accepted[p[j]]; j++) {
        out[j] = accepted[p[j]];
        count[j] = uint16_t(count[j] + is_gap(out[j]));
    }
    return j;
}
#endif

int cpu_vector_level()
{
#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
    static const int level = CPU_FEATURE_ACTIVE(AVX2) ? 2 : CPU_FEATURE_ACTIVE(SSSE3) ? 1 : 0;
    return level;
#elif defined(__x86_64__)
    static const int level = __builtin_cpu_supports("avx2") ? 2 : __builtin_cpu_supports("ssse3") ? 1 : 0;
    return level;
#else
    return 0;
#endif
}

int vector_level()
{
    const int best = cpu_vector_level();
    return ali_vector_level < 0 ? best : std::min(ali_vector_level, best);
}

// Copies the line to out in upper case up to its first byte that the
// alphabet refuses, adding its gaps to count; returns that byte's index, n
// when there is none.
static size_t upper_checked(const unsigned char *p, size_t n, unsigned char *out, uint16_t *count)
{
#if defined(__x86_64__)
    const int level = vector_level();
    if (level == 2)
        return upper_checked_avx2(p, n, out, count);
    if (level == 1)
        return upper_checked_ssse3(p, n, out, count);
#endif
    size_t j = 0;
    for (; j < n && accepted[p[j]]; j++) {
        out[j] = accepted[p[j]];
        count[j] = uint16_t(count[j] + is_gap(out[j]));
    }
    return j;
}

// interp_seq on a line of len bytes at line (which may be ligne itself).
static int store_seq(const char *line, size_t len)
{
    if (nb_spec == 0) {
        choose_alphabet(line, len);
        gap_count.clear();
        rows_of_length.clear();
        rows_given = ali_row_hook != nullptr;
    }
    counts_match = false;
    if (len > size_t(nb_nuc))
        nb_nuc = int(len);
    if (len >= gap_count.size()) {
        gap_count.resize(len, 0);
        rows_of_length.resize(len + 1, 0);
    }

    if (nb_spec == 0)
        row_room = 0;
    // Rows given to the hook or left in the file are not kept: each is made
    // in the same place.
    const bool one_place = rows_given || rows_in_file;
    size_t room = one_place ? len + 1 : std::max(len + 1, row_room);
    block_reserve(block_used + room);
    block_prepare(block_used + room);
    const unsigned char *in = reinterpret_cast<const unsigned char *>(line);
    unsigned char *out = reinterpret_cast<unsigned char *>(block + block_used);
    size_t j = upper_checked(in, len, out, gap_count.data());
    if (j < len) {
        std::string id = size_t(nb_spec) < ident.size() ? ident[nb_spec] : std::string();
        if (in[j] == '\r' && j + 1 == len) {
            // Say what it is rather than show the character.
            if (!id.empty() && id.back() == '\r')
                id.pop_back();
            ligne = "The file has Windows line ends (a carriage return ends the sequence of " + id +
                    "): convert it first, for instance with dos2unix";
            return -1;
        }
        // A control character in caret notation, the same in a window as in batch.
        ligne = "Character " + shown_text(std::string(1, upper(char(in[j])))) +
                (type_seq ? " is not an amino acid (" : " is not a base (") + id + ")";
        return -1;
    }
    rows_of_length[len]++;
    if (rows_in_file) {
        // Only whether it changes when written in upper case is kept.
        const bool lower = std::memcmp(out, in, len) != 0;
        if (line < rows_map || line + len > rows_map + rows_map_size) {
            row_copies.emplace_back(new char[len + 1]);
            std::memcpy(row_copies.back().get(), line, len);
            line = row_copies.back().get();
        }
        file_rows.push_back({line, len, lower});
        return 0;
    }
    if (rows_given) {
        out[len] = '\0';
        if (ali_row_hook)
            ali_row_hook(nb_spec, out, len);
        return 0;
    }
    std::memset(out + len, ' ', room - 1 - len);
    out[room - 1] = '\0';
    row_room = room;
    row_start.resize(nb_spec + 1);
    row_start[nb_spec] = block_used;
    block_used += room;
    return 0;
}

int interp_seq()
{
    return store_seq(ligne.data(), ligne.size());
}

// ---- panels of the interactive mode ----

static void affich_panel(int left, int right, const char *text)
{
    window_hp(8, left, 10, right, egacolors[14]);
    _settextposition(2, 3);
    _outtext(text);
}

// The summary of the file read; 0 on Enter, -1 on Escape.
static int affich_summary()
{
    window_hp(8, 4, 14, 77, egacolors[3]);
    _settextwindow(9, 6, 13, 75);
    _settextcolor(egacolors[7]);
    _settextposition(1, 1);
    _outtext("Molecule: ");
    _settextcolor(egacolors[10]);
    _settextposition(1, 11);
    _outtext(mol);
    _settextcolor(egacolors[7]);
    _settextposition(2, 1);
    _outtext("Domain: ");
    _settextcolor(egacolors[10]);
    _settextposition(2, 9);
    _outtext(domaine);
    std::string size = "There are " + std::to_string(nb_spec) + " sequences containing " +
                       std::to_string(nb_nuc) + " characters";
    _settextposition(3, 1);
    _outtext(size.c_str());
    if (!enter_or_escape(5, 1, "ENTER:Confirm     ESCAPE:Cancel"))
        return -1;
    affich_panel(28, 52, "WORK IN PROGRESS");
    return 0;
}

// A refused file: batch runs end here; the window shows a warning.
static int refuse(int mode, const std::string &message)
{
    if (mode == -1) {
        std::string text = "\n" + shown_text(message) + "\n";
        if (!conseil_ALI.empty())
            text += shown_text(conseil_ALI) + "\n";
        text += "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        end_program(1);
    }
    _settextwindow(8, 4, 14, 77);
    _clearscreen(1);
    affich_avert((conseil_ALI.empty() ? message : message + "\n" + conseil_ALI).c_str(), 9);
    return -1;
}

// Spaces the rows to nb_nuc + 1 bytes, blank-filled, and points seq at them;
// rows already in their places stay. Row i never moves down (its new place
// is at least its old one), so moving the rows from the last to the first
// keeps every row still to be moved.
static void block_fill()
{
    size_t stride = size_t(nb_nuc) + 1;
    block_reserve(stride * nb_spec);
    for (int i = nb_spec - 1; i >= 0; i--) {
        size_t from = row_start[i], to = stride * size_t(i);
        size_t len = (i + 1 < nb_spec ? row_start[i + 1] : block_used) - from - 1;
        if (from == to && len == size_t(nb_nuc))
            continue;
        std::memmove(block + to, block + from, len);
        std::memset(block + to + len, ' ', nb_nuc - len);
        block[to + nb_nuc] = '\0';
    }
    block_used = stride * nb_spec;
    std::vector<size_t>().swap(row_start);
    seq.resize(nb_spec);
    for (int i = 0; i < nb_spec; i++)
        seq[i] = block + stride * size_t(i);
}

// The end of a read: the rows spaced and blank-filled, the column counts
// completed with the blanks that fill the shorter rows (gaps too).
static void read_ALI_end()
{
    if (rows_given || rows_in_file) {
        // The rows went to the hook or stay in the file: none is kept.
        seq.clear();
        std::vector<size_t>().swap(row_start);
        block_used = 0;
    } else {
        block_fill();
    }
    int shorter = 0;
    for (int col = 0; col < nb_nuc; col++) {
        shorter += rows_of_length[col];
        gap_count[col] = uint16_t(gap_count[col] + shorter);
    }
    std::vector<int>().swap(rows_of_length);
    counts_match = true;
}

// The tables emptied and the file opened for a new read: 0, or -1 with the
// reason in ligne.
static int read_begin(ali_stream &f, const std::string &path, const std::string &name)
{
    nb_spec = 0;
    nb_nuc = 0;
    counts_match = false;
    conseil_ALI.clear();
    rows_given = ali_row_hook != nullptr;
    drop_rows_map();
    mol[0] = domaine[0] = '\0';
    ident.clear();
    seq.clear();
    row_start.clear();
    other_text.clear();
    other_end.clear();
    // A new block for every file: the memory of a larger previous one goes.
    if (block)
        ::munmap(block, block_size);
    block = nullptr;
    block_size = block_ready = block_need = block_used = 0;
    std::string why;
    // A name that no longer holds a readable file (deleted, a folder, a
    // FIFO) is refused like a file out of form.
    if (ali_try_open(f, path.c_str(), &why, true) != 0) {
        ligne = reading_problem(name, why);
        return -1;
    }
    // The rows take at most the size of the file, and at most the format's
    // limits (a huge file of comments asks for no more); rows given to the
    // hook, one at a time, take the room of the longest.
    const struct stat &st = f.status;
    stat_ALI = st;
    if (ali_rows_in_place && f.mapped && !rows_given) {
        rows_in_file = true;
        rows_map = f.data;
        rows_map_size = f.room;
    }
    if (st.st_size > 0 && !rows_given && !rows_in_file)
        block_reserve(std::min(size_t(st.st_size) + 1, size_t(MAX_SPEC) * (MAX_LINE + 1)));
    return 0;
}

// The advice given with a refusal of a file that looks like aligned FASTA:
// what it shows (why), what an ALI file holds and the command that converts
// it (--to-ali writes the .ali file beside it, so a name that already has
// that extension is renamed first).
static std::string fasta_advice(const std::string &name, const std::string &why)
{
    std::string stem = name;
    size_t slash = stem.rfind('/'), dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        stem.resize(dot);
    std::string advice = name + " looks like an aligned FASTA file (" + why +
                         "): an ALI file begins with two lines that begin with # (the molecule, then the "
                         "domain), then gives each sequence as a line >identifier followed by the whole sequence "
                         "on one line. ";
    if (stem + ".ali" == name)
        return advice + "Rename it " + stem + ".fasta, then tarnovek --to-ali " + stem + ".fasta makes " + name +
               " from it";
    return advice + "tarnovek --to-ali " + name + " makes " + stem + ".ali from it";
}

// A mapped file cut short by another program while it is read loses its
// pages past the new end, and touching them raises SIGBUS: the read is then
// refused like that of any file that changes under the reader.
static sigjmp_buf cut_short;
static volatile sig_atomic_t reading_mapped;

static void on_bus(int sig)
{
    if (reading_mapped)
        siglongjmp(cut_short, 1);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int mapped_guard(void (*work)(void *), void *arg)
{
    struct sigaction bus = {}, old = {};
    bus.sa_handler = on_bus;
    sigemptyset(&bus.sa_mask);
    ::sigaction(SIGBUS, &bus, &old);
    int r = 0;
    if (sigsetjmp(cut_short, 1) != 0) {
        r = -1;
    } else {
        reading_mapped = 1;
        work(arg);
    }
    reading_mapped = 0;
    ::sigaction(SIGBUS, &old, nullptr);
    return r;
}

static int read_guarded(ali_stream &f, const std::string &name, int (*lines)(ali_stream &, const std::string &))
{
    if (!f.mapped)
        return lines(f, name);
    struct call {
        ali_stream &f;
        const std::string &name;
        int (*lines)(ali_stream &, const std::string &);
        int r;
    } c{f, name, lines, -1};
    if (mapped_guard([](void *p) {
            call &c = *static_cast<call *>(p);
            c.r = c.lines(c.f, c.name);
        }, &c) != 0)
        ligne = reading_problem(name, "it was cut short by another program while it was read");
    return c.r;
}

static int read_ALI_lines(ali_stream &f, const std::string &name);
static int read_FASTA_lines(ali_stream &f, const std::string &name);

int read_ALI(const std::string &path, const std::string &name)
{
    ali_stream f;
    if (read_begin(f, path, name) != 0)
        return -1;
    return read_guarded(f, name, read_ALI_lines);
}

int read_FASTA(const std::string &path, const std::string &name)
{
    ali_stream f;
    if (read_begin(f, path, name) != 0)
        return -1;
    return read_guarded(f, name, read_FASTA_lines);
}

static int read_ALI_lines(ali_stream &f, const std::string &name)
{
    if (read_header(f, mol) != 0) {
        ligne = "First line does not begin with #";
        if (!other_text.empty() && other_text[0] == '>')
            conseil_ALI = fasta_advice(name, "its first line begins with >");
        return -1;
    }
    if (read_header(f, domaine) != 0) {
        ligne = "Second line does not begin with #";
        return -1;
    }

    int no_line = 2;
    for (;;) {
        int r = read_line(f, false, &no_line);
        if (r == -2)
            break;
        if (r == -1) {
            if (residue_line && nb_spec > 0)
                conseil_ALI = fasta_advice(name, "line " + std::to_string(no_line) +
                                                     " goes on with the residues of the sequence before it");
            return -1;
        }
        if (nb_spec == MAX_SPEC) {
            ligne = "Maximal number of species equals " + std::to_string(MAX_SPEC);
            return -1;
        }
        ident.push_back(ligne.substr(1, MAX_IDENT));
        // A sequence line is taken from the read buffer where it lies whole
        // (all but the longest lines), otherwise gathered in ligne.
        const char *p;
        size_t n;
        if (whole_line(f, &p, &n) && n <= size_t(MAX_LINE) && (n == 0 || p[0] != '#')) {
            f.pos += n + 1;
            ++no_line;
            r = store_seq(p, n);
        } else {
            r = read_line(f, true, &no_line);
            if (r == -2) {
                ligne = "There is an identifier without a sequence at the end of the file";
                return -1;
            }
            if (r == 0)
                r = interp_seq();
        }
        if (r != 0)
            return -1;
        other_end.push_back(other_text.size());
        nb_spec++;
    }
    if (nb_spec == 0) {
        ligne = "This file is empty";
        return -1;
    }
    keep_rows_map(f);
    ali_close(f);
    std::string().swap(ligne);
    read_ALI_end();
    return 0;
}

// The next line of an aligned FASTA file into text, without its line feed
// (and a carriage return before it); false at the end of the file.
static bool fasta_line(ali_stream &f, std::string &text)
{
    text.clear();
    const char *p;
    size_t n;
    bool eol = false, got = false;
    while (!eol && ali_piece(f, &p, &n, &eol)) {
        got = true;
        text.append(p, eol ? n - 1 : n);
        // A sequence past the format's limit is refused by its length.
        if (text.size() > size_t(MAX_LINE) + 2 && text[0] != '>') {
            while (!eol && ali_piece(f, &p, &n, &eol)) {
            }
            break;
        }
    }
    if (got && !text.empty() && text.back() == '\r')
        text.pop_back();
    return got;
}

static int read_FASTA_lines(ali_stream &f, const std::string &)
{
    std::string line, residues;
    bool more = fasta_line(f, line);
    // Lines beginning with # before the first record (the headers of an ALI
    // file written above FASTA records) are kept as the text before it.
    while (more && !line.empty() && line[0] == '#') {
        other_text += line + "\n";
        more = fasta_line(f, line);
    }
    if (!more || line.empty() || line[0] != '>') {
        ligne = "First line does not begin with >";
        return -1;
    }
    size_t length = 0;
    while (more) {
        if (nb_spec == MAX_SPEC) {
            ligne = "Maximal number of species equals " + std::to_string(MAX_SPEC);
            return -1;
        }
        ident.push_back(line.substr(1, MAX_IDENT));
        residues.clear();
        while ((more = fasta_line(f, line)) && (line.empty() || line[0] != '>'))
            if (residues.size() <= size_t(MAX_LINE))
                residues += line;
        if (residues.size() > size_t(MAX_LINE)) {
            ligne = "The sequence of " + ident.back() + " is too long (MAXIMUM = " + std::to_string(MAX_LINE) + ")";
            return -1;
        }
        if (nb_spec > 0 && residues.size() != length) {
            ligne = "The sequence of " + ident.back() + " has " + std::to_string(residues.size()) +
                    " characters, that of " + ident[0] + " " + std::to_string(length) +
                    ": the sequences of an aligned FASTA file must have the same length";
            return -1;
        }
        length = residues.size();
        if (store_seq(residues.data(), residues.size()) != 0)
            return -1;
        other_end.push_back(other_text.size());
        nb_spec++;
    }
    keep_rows_map(f);
    ali_close(f);
    std::string().swap(ligne);
    read_ALI_end();
    return 0;
}

int read_alignment(const std::string &path, const std::string &name)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    int c = f ? std::getc(f) : EOF;
    if (f)
        std::fclose(f);
    return c == '>' ? read_FASTA(path, name) : read_ALI(path, name);
}

int read_File_ALI(int mode)
{
    if (mode == 0)
        affich_panel(30, 50, "NOW READING");
    std::string path = path_ALI(mode);
    // (The window names the file as its chooser does: a long folder would
    // push the reason out of the warning.)
    if (read_ALI(path, mode == -1 ? path : file_ALI) != 0)
        return refuse(mode, ligne);
    if (mode == -1)
        std::fprintf(stderr, "There are %d sequences containing %d characters in the file %s\n", nb_spec, nb_nuc,
                     shown_text(path).c_str());
    else if (affich_summary() != 0)
        return -1;
    return 0;
}

std::string_view ali_other_text(int i)
{
    size_t from = i > 0 ? other_end[size_t(i - 1)] : 0;
    size_t to = i < int(other_end.size()) ? other_end[size_t(i)] : other_text.size();
    return std::string_view(other_text).substr(from, to - from);
}

const uint16_t *read_gap_counts()
{
    // Rows given to the hook and not kept can only be counted so.
    const bool rows_read =
        rows_given || rows_in_file ? seq.empty() : seq.size() == size_t(nb_spec) && seq[0] == block;
    bool same_rows = counts_match && nb_spec > 0 && rows_read && gap_count.size() == size_t(nb_nuc);
    static const uint16_t no_column = 0;
    return same_rows ? (gap_count.empty() ? &no_column : gap_count.data()) : nullptr;
}

void rows_changed()
{
    counts_match = false;
}
