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
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace narv;

char file_ALI[20];
char mol[MAX_HEAD + 1];
char domaine[MAX_HEAD + 1];
int nb_spec;
int nb_nuc;
std::vector<std::string> ident;
std::vector<std::string> seq;
int type_seq;
char caractere[30];
int nb_char;
std::string ligne;

constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr size_t READ_BLOCK = 1 << 20;

static const char alphabet_prot[] = "*ACDEFGHIKLMNPQRSTVWY X?-";
static const char alphabet_nuc[] = "*UGKCYSBAWRDMHVN T?X-";

// For each byte: its upper-case form when the current alphabet accepts it,
// 0 otherwise. Set with the alphabet by the first sequence.
static unsigned char accepted[256];

static char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// ---- buffered reading ----

void ali_open(ali_stream &f, const char *path)
{
    f.file = ffopen(path, "r");
    f.path = path;
    f.buf.resize(READ_BLOCK);
    f.pos = f.end = 0;
    f.at_eof = false;
}

void ali_close(ali_stream &f)
{
    if (f.file)
        std::fclose(f.file);
    f.file = nullptr;
    std::vector<char>().swap(f.buf);
}

bool ali_piece(ali_stream &f, const char **p, size_t *n, bool *eol)
{
    if (f.pos == f.end) {
        if (f.at_eof)
            return false;
        ssize_t got;
        do
            got = ::read(fileno(f.file), f.buf.data(), f.buf.size());
        while (got < 0 && errno == EINTR);
        if (got < 0)
            erreur_fatale("Problem in reading file " + f.path + " (" + std::strerror(errno) + ")");
        if (got == 0) {
            f.at_eof = true;
            return false;
        }
        f.pos = 0;
        f.end = size_t(got);
    }
    const char *start = f.buf.data() + f.pos;
    const char *nl = static_cast<const char *>(std::memchr(start, '\n', f.end - f.pos));
    *p = start;
    *n = nl ? size_t(nl - start) + 1 : f.end - f.pos;
    *eol = nl != nullptr;
    f.pos += *n;
    return true;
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
    while (!eol && ali_piece(f, &p, &n, &eol))
        if (head.size() < MAX_HEAD + 2)
            head.append(p, std::min(n, MAX_HEAD + 2 - head.size()));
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

int read_line(ali_stream &f, bool any, int *no_line)
{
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
        if (ligne[0] == '#')
            continue;
        if (!any && ligne[0] != '>') {
            ligne = "Line " + std::to_string(*no_line) + " is not properly formatted: need for >Identifier";
            return -1;
        }
        ligne.pop_back();
        return 0;
    }
}

// Protein when the first sequence holds one of E, F, I, L, P, Q.
static void choose_alphabet(const std::string &line)
{
    type_seq = 0;
    for (char c : line) {
        char u = upper(c);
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
}

int interp_seq()
{
    size_t len = ligne.size();
    if (len > size_t(nb_nuc))
        nb_nuc = int(len);
    if (nb_spec == 0)
        choose_alphabet(ligne);

    // Upper-case, check and copy in one pass; the first refused character is
    // looked for only when there is one.
    std::string row(len, '\0');
    const unsigned char *in = reinterpret_cast<const unsigned char *>(ligne.data());
    unsigned char *out = reinterpret_cast<unsigned char *>(&row[0]);
    int refused = 0;
    for (size_t j = 0; j < len; j++) {
        unsigned char u = accepted[in[j]];
        out[j] = u;
        refused |= u == 0;
    }
    if (refused) {
        size_t j = 0;
        while (accepted[in[j]])
            j++;
        const std::string &id = size_t(nb_spec) < ident.size() ? ident[nb_spec] : std::string();
        ligne = std::string("Character ") + upper(char(in[j])) +
                (type_seq ? " is not an amino acid (" : " is not a base (") + id + ")";
        return -1;
    }
    if (seq.size() <= size_t(nb_spec))
        seq.resize(nb_spec + 1);
    seq[nb_spec].swap(row);
    return 0;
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
    _settextcolor(egacolors[11]);
    _settextposition(5, 1);
    _outtext("ENTER:Confirm     ESCAPE:Cancel");
    for (;;) {
        switch (GrKeyRead()) {
        case KEY_ESCAPE:
            return -1;
        case KEY_ENTER:
            affich_panel(28, 52, "WORK IN PROGRESS");
            return 0;
        default:
            break;
        }
    }
}

// A refused file: batch runs end here; the window shows a warning.
static int refuse(ali_stream &f, int mode, const std::string &message)
{
    ali_close(f);
    if (mode == -1) {
        std::string text = "\n" + message + "\n\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::exit(1);
    }
    _settextwindow(8, 4, 14, 77);
    _clearscreen(1);
    affich_avert(message.c_str(), 9);
    return -1;
}

int read_File_ALI(int mode)
{
    nb_spec = 0;
    nb_nuc = 0;
    ident.clear();
    seq.clear();
    if (mode == 0)
        affich_panel(30, 50, "NOW READING");
    std::string path = mode == -1 ? std::string(file_ALI) : std::string(dir_SEQ) + file_ALI;
    ali_stream f;
    ali_open(f, path.c_str());
    if (read_header(f, mol) != 0)
        return refuse(f, mode, "First line does not begin with #");
    if (read_header(f, domaine) != 0)
        return refuse(f, mode, "Second line does not begin with #");

    int no_line = 2;
    for (;;) {
        int r = read_line(f, false, &no_line);
        if (r == -2)
            break;
        if (r == -1)
            return refuse(f, mode, ligne);
        if (nb_spec == MAX_SPEC)
            return refuse(f, mode, "Maximal number of species equals " + std::to_string(MAX_SPEC));
        ident.push_back(ligne.substr(1, MAX_IDENT));
        r = read_line(f, true, &no_line);
        if (r == -2)
            return refuse(f, mode, "There is an identifier without a sequence at the end of the file");
        if (r == -1 || interp_seq() != 0)
            return refuse(f, mode, ligne);
        nb_spec++;
    }
    if (nb_spec == 0)
        return refuse(f, mode, "This file is empty");
    ali_close(f);
    std::string().swap(ligne);

    if (mode == -1)
        std::fprintf(stderr, "There are %d sequences containing %d characters in the file %s\n", nb_spec, nb_nuc,
                     path.c_str());
    else if (affich_summary() != 0)
        return -1;

    // Blank-fill the shorter rows. Each new row is allocated at its exact
    // size (growing a string in place may double its capacity).
    for (std::string &row : seq)
        if (row.size() < size_t(nb_nuc)) {
            std::string full;
            full.reserve(nb_nuc);
            full.append(row).append(nb_nuc - row.size(), ' ');
            row.swap(full);
        }
    return 0;
}
