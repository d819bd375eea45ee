// nblist.cpp: the species list beside the input file, the 10-character
// identifiers that the outside programs know the species by, and the way
// back from a leaf of a tree to the full name: the leaf may carry the short
// identifier or, as the programs of today write it, the full name itself.
//
// The numbering of coinciding identifiers is made in one pass with a count
// per 10-character prefix, and every lookup goes through a hash table built
// with the identifiers; each gives the entry that a search of the list in
// its order would give first.
#include "kestrovane.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

using namespace narv;

std::string file_nb;
int nb_spec;
std::vector<std::string> ident;
std::vector<std::string> ident_phylip;
int nb_comment;
std::vector<std::string> comment;
std::string buffer;

static const char HEADER[] = "#Here is the list of";

// Identifier -> first entry: an open-addressing table, twice as large as the
// list at least, probed linearly. Every leaf of every tree is looked up here:
// an identifier has ten characters at most, so each place holds its text in
// two words (zero-filled) with its length, and a lookup compares words
// without going to the list.
struct IdentKey {
    uint64_t lo = 0, hi = 0;
    uint32_t size = 0;
    bool operator==(const IdentKey &o) const { return lo == o.lo && hi == o.hi && size == o.size; }
};
constexpr size_t IDENT_MAX = 16; // characters a key holds
struct IdentSlot {
    IdentKey key;
    int entry = -1; // -1: free
};
static std::vector<IdentSlot> ident_slots;
static size_t ident_mask;

// The key of a text of at most IDENT_MAX characters.
static IdentKey ident_key(std::string_view text)
{
    char bytes[IDENT_MAX] = {};
    std::memcpy(bytes, text.data(), text.size());
    IdentKey k;
    std::memcpy(&k.lo, bytes, 8);
    std::memcpy(&k.hi, bytes + 8, 8);
    k.size = uint32_t(text.size());
    return k;
}

static size_t hash_key(const IdentKey &k)
{
    uint64_t h = (k.lo ^ 0x9e3779b97f4a7c15ULL) * 0xff51afd7ed558ccdULL;
    h = (h ^ (h >> 32) ^ k.hi ^ k.size) * 0xc4ceb9fe1a85ec53ULL;
    return size_t(h ^ (h >> 29));
}

static void build_ident_slots()
{
    size_t size = 16;
    while (size < 2 * size_t(nb_spec))
        size *= 2;
    ident_slots.assign(size, IdentSlot());
    ident_mask = size - 1;
    for (int a = 0; a < nb_spec; a++) {
        if (ident_phylip[a].size() > IDENT_MAX)
            continue; // never: an identifier is cut to ten characters
        IdentKey key = ident_key(ident_phylip[a]);
        size_t i = hash_key(key) & ident_mask;
        while (ident_slots[i].entry >= 0 && !(ident_slots[i].key == key))
            i = (i + 1) & ident_mask;
        if (ident_slots[i].entry < 0) { // the first entry of an identifier stays
            ident_slots[i].key = key;
            ident_slots[i].entry = a;
        }
    }
}

// Lookups of the fallbacks of write_ident: first 10 characters of a full
// name -> first entry; first 9 (and 8) characters of a full name -> the
// entries with that beginning, in list order.
static std::unordered_map<std::string_view, int> by_prefix10;
static std::unordered_map<std::string_view, std::vector<int>> by_prefix9, by_prefix8;
// Full name -> first entry of that name.
static std::unordered_map<std::string_view, int> by_full_name;

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number read from text at position from, as "%d" reads one
// (leading blanks, a sign, digits); false when there is none.
static bool number_at(std::string_view text, size_t from, long *value)
{
    size_t i = from;
    while (i < text.size() && is_blank(text[i]))
        i++;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        minus = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        n = n > INT_MAX ? n : n * 10 + (text[i] - '0');
    *value = minus ? -n : n;
    return true;
}

// The species count of the header line, read as "#Here is the list of the %d":
// a blank of the pattern matches any run of blanks, the count is an integer.
static bool read_count(std::string_view line, long *count)
{
    size_t i = sizeof HEADER - 1;
    while (i < line.size() && is_blank(line[i]))
        i++;
    if (line.substr(i, 3) != "the")
        return false;
    return number_at(line, i + 3, count);
}

int read_file_nb()
{
    std::string stem = file_nb;
    file_nb = stem + "nbs";
    if (!file_exists(file_nb.c_str())) {
        file_nb = stem + "nbm";
        if (!file_exists(file_nb.c_str())) {
            avertir("The file " + file_nb + " (or nbs) does not exist");
            return -1;
        }
    }
    std::string why;
    if (!readable_regular(file_nb.c_str(), &why)) {
        avertir(reading_problem(file_nb, why));
        return -1;
    }
    nb_comment = 0;
    comment.clear();
    LineFile file(file_nb);
    std::string_view line;
    bool header = false;
    while (next_line(file, &line)) {
        if (line.substr(0, sizeof HEADER - 1) == HEADER) {
            header = true;
            break;
        }
        if (line[0] == '#' && nb_comment < MAX_COMMENT) {
            comment.emplace_back(sans_break(line).substr(0, COMMENT_WIDTH));
            nb_comment++;
        }
    }
    if (!header) {
        avertir("There is no line \"#Here is the list of the ... species used:\" in the file " + file_nb);
        return -1;
    }
    long count;
    if (!read_count(line, &count)) {
        avertir("The number of species cannot be read in the file " + file_nb);
        return -1;
    }
    if (count < 0 || count > MAX_SPEC) {
        avertir("The file " + file_nb + " lists " + std::to_string(count) + " species (at most " +
                std::to_string(MAX_SPEC) + ")");
        return -1;
    }
    // The names: words separated by blanks, on as many lines as they take.
    std::vector<std::string> names;
    names.reserve(size_t(count));
    while (long(names.size()) < count && next_line(file, &line)) {
        size_t i = 0;
        while (long(names.size()) < count) {
            while (i < line.size() && is_blank(line[i]))
                i++;
            if (i == line.size())
                break;
            size_t start = i;
            while (i < line.size() && !is_blank(line[i]))
                i++;
            if (i - start > MAX_NAME) {
                avertir("The species name " + std::string(line.substr(start, i - start)) + " of the file " +
                        file_nb + " is longer than " + std::to_string(MAX_NAME) + " characters");
                return -1;
            }
            names.emplace_back(line.substr(start, i - start));
        }
    }
    if (long(names.size()) < count) {
        avertir("The file " + file_nb + " announces " + std::to_string(count) + " species but names only " +
                std::to_string(names.size()));
        return -1;
    }
    ident = std::move(names);
    nb_spec = int(count);
    creer_ident_phylip();
    return 0;
}

void creer_ident_phylip()
{
    ident_phylip.assign(size_t(nb_spec), std::string());
    // How many earlier names share each 10-character beginning: the k-th
    // repeat (k >= 1) carries the number k - 1 at the end of its 10 places.
    std::unordered_map<std::string_view, int> seen;
    seen.reserve(size_t(nb_spec));
    std::vector<std::string_view> too_many;
    for (int a = 0; a < nb_spec; a++) {
        std::string_view base = std::string_view(ident[a]).substr(0, 10);
        std::string &id = ident_phylip[a];
        id.assign(base);
        int k = seen[base]++;
        if (k == 0)
            continue;
        int n = k - 1;
        if (n > 99) {
            // No room for a third digit: the name keeps its plain beginning.
            if (n == 100)
                too_many.push_back(base);
            continue;
        }
        char digits[2] = {char('0' + n / 10), char('0' + n % 10)};
        int width = n <= 9 ? 1 : 2;
        size_t at = size_t(10 - width);
        // Digits that fall beyond the end of a short name leave it unchanged.
        if (id.size() >= at)
            id.replace(at, std::string::npos, digits + 2 - width, size_t(width));
    }
    build_ident_slots();
    by_prefix10.clear();
    by_prefix9.clear();
    by_prefix8.clear();
    by_full_name.clear();
    by_full_name.reserve(size_t(nb_spec));
    for (int a = 0; a < nb_spec; a++) {
        std::string_view name = ident[a];
        by_full_name.emplace(name, a);
        if (name.size() >= 10)
            by_prefix10.emplace(name.substr(0, 10), a);
        if (name.size() >= 9)
            by_prefix9[name.substr(0, 9)].push_back(a);
        if (name.size() >= 8)
            by_prefix8[name.substr(0, 8)].push_back(a);
    }
    for (std::string_view base : too_many)
        avertir("More than 101 species begin with " + std::string(base) +
                ": the identifiers of the species after the 101st cannot be numbered");
}

int find_ident_phylip(std::string_view id)
{
    if (ident_slots.empty() || id.size() > IDENT_MAX)
        return -1;
    const IdentKey key = ident_key(id);
    for (size_t i = hash_key(key) & ident_mask;; i = (i + 1) & ident_mask) {
        const IdentSlot &slot = ident_slots[i];
        if (slot.entry < 0 || slot.key == key)
            return slot.entry;
    }
}

int find_full_name(std::string_view name)
{
    auto it = by_full_name.find(name);
    return it == by_full_name.end() ? -1 : it->second;
}

// The name of rank n + 1 among the full names beginning with the first
// `width` characters of id, or -1.
static int ranked(const std::unordered_map<std::string_view, std::vector<int>> &table, const std::string &id,
                  size_t width, long n)
{
    auto it = table.find(std::string_view(id).substr(0, width));
    if (it == table.end() || n + 1 < 0 || n + 1 >= long(it->second.size()))
        return -1;
    return it->second[size_t(n + 1)];
}

static void put_name(std::string &out, int a)
{
    out += ident[a];
    out += ':';
}

void write_ident(std::string &out)
{
    write_ident(out, buffer);
}

void write_ident(std::string &out, std::string_view id)
{
    // A short identifier first, so that the files of the programs that cut
    // the names read as they always did; then the full name.
    int a = find_ident_phylip(id);
    if (a < 0)
        a = find_full_name(id);
    if (a >= 0) {
        put_name(out, a);
        return;
    }
    // A tree converted on a thread of its own leaves the shared token alone.
    std::string own;
    std::string &token = warnings_kept ? own : buffer;
    if (id.data() != token.data())
        token.assign(id);
    const std::string problem = "Problem with the authentification of ident_phylip (" + token + ")";
    const std::string none = "No species of " + file_nb + " has the identifier or the name " + token;
    std::string padded = token;
    if (padded.size() < 10)
        padded.append(10 - padded.size(), '_');
    auto it = by_prefix10.find(std::string_view(padded).substr(0, 10));
    a = it != by_prefix10.end() ? it->second : -1;
    long n;
    if (a < 0 && number_at(padded, 9, &n))
        a = ranked(by_prefix9, padded, 9, n);
    if (a < 0 && number_at(padded, 8, &n))
        a = ranked(by_prefix8, padded, 8, n);
    if (a >= 0) {
        warn(problem, none + ": it is taken for " + ident[a] + ", whose name begins the same way");
        put_name(out, a);
        return;
    }
    warn(problem, none + ": the tree keeps " + padded + " (add the species to " + file_nb +
                      ", or give the tree the name of the list)");
    out += padded;
    out += ':';
}
