// tarnovek.h: the global tables of tarnovek and the procedures of its files.
#ifndef TARNOVEK_H
#define TARNOVEK_H

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "narv.h"

// ---- redirection.cpp: the report channel ----

extern FILE *sortie;         // report stream: "tarnovek.out" or standard output; none in batch mode
void choice_redirection();   // F5 menu: switches sortie between printer and file
// A new, empty "tarnovek.out" made in the current folder (a link of that name
// replaced, never written through), open for appending; nullptr with the
// message when it cannot be made (a folder of that name is left as it is).
FILE *open_report(std::string *message);
// The window's start: sortie made "tarnovek.out", whose entries are kept
// unless the user asks to empty it; fatal when it cannot be opened.
void start_report();
// Before an entry: 0 when sortie is the printer or still the file named
// "tarnovek.out"; else sortie is that name's file of now, 1 with the notice
// to show, or -1 with the notice when it cannot be opened (sortie unchanged).
int report_follow_name(std::string *notice);
// Writes one entry to sortie whole, or, after a failed write, nothing of it;
// 0, or the system's error number.
int write_report(const std::string &entry);
// usage.cpp: -h, --help and --version answered (and the program ended)
// before anything else, and the analysis commands run; an unknown option refused.
void command_line(int argc, char **argv);

// ---- ali.cpp: ALI alignment reader ----

constexpr int MAX_SPEC = 10000;  // records of an alignment
constexpr int MAX_LINE = 49997;  // characters of a record line before its line feed
constexpr int MAX_IDENT = 79;    // characters of an identifier kept in memory
constexpr int MAX_HEAD = 99;     // characters of a header text kept in memory

// Tables written by ali.cpp, filled anew by every successful read.
extern std::string file_ALI;          // current ALI file, its whole name (the chooser shows 19 characters)
// The path of file_ALI: as given in batch mode (-1), in dir_SEQ otherwise.
std::string path_ALI(int mode);
extern char mol[MAX_HEAD + 1];        // first header line without its "#"
extern char domaine[MAX_HEAD + 1];    // second header line without its "#"
extern int nb_spec;                   // number of sequences, 1 to MAX_SPEC
extern int nb_nuc;                    // length of the longest sequence line
extern std::vector<std::string> ident; // identifiers, at most MAX_IDENT characters
// Sequences in upper case, rows of one block sized to the alignment; after a
// read every row holds exactly nb_nuc characters (blank-filled) and a
// terminator, so seq[i][col] is valid for col < nb_nuc.
extern std::vector<char *> seq;
extern int type_seq;                  // 0 nucleotides, 1 proteins
extern char caractere[30];            // alphabet: residue codes first, then further accepted characters
extern int nb_char;                   // number of residue codes: 17 or 22
extern std::string ligne;             // the line just read, or the message of a refusal
// With a refusal of read_ALI, its second line when the file looks like
// aligned FASTA (what an ALI file holds, how to convert it); empty otherwise.
extern std::string conseil_ALI;
// Widest vector code the line checks and the indel scans may use: -1 the
// processor's best, 2 AVX2, 1 SSSE3 (SSE2 for the scans), 0 plain bytes.
// Lowered by the tests to run every path.
extern int ali_vector_level;
// The processor's widest vectors that the programs use: 2 AVX2, 1 SSSE3, 0
// none. Taken from what the C library found at start-up: asking the
// processor again costs a good part of a small run in a virtual machine.
int cpu_vector_level();
// The level the reader's code uses: ali_vector_level within cpu_vector_level.
int vector_level();
// size bytes of anonymous memory, zero, beginning on a large page (2 MiB),
// and in large pages as far as the system gives them unless large_pages is
// false: memory written in many places at once (a table filled row by row,
// column by column) then costs no page walk at each write, and a large
// table few page faults, both of which a virtual machine makes slow (a
// large page is cleared whole at its first write: not for small tables).
// nullptr when there is none.
void *map_large(size_t size, bool large_pages = true);
void unmap_large(void *p, size_t size);
// An allocator that takes map_large for a megabyte or more.
template <class T> struct large_allocator {
    using value_type = T;
    large_allocator() = default;
    template <class U> large_allocator(const large_allocator<U> &) {}
    static constexpr size_t LARGE = size_t(1) << 20;
    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        if (n * sizeof(T) < LARGE)
            return static_cast<T *>(::operator new(n * sizeof(T)));
        void *p = map_large(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < LARGE)
            ::operator delete(p);
        else
            unmap_large(p, n * sizeof(T));
    }
    template <class U> bool operator==(const large_allocator<U> &) const { return true; }
    template <class U> bool operator!=(const large_allocator<U> &) const { return false; }
};
// A procedure that the reader gives each row as it reads it (its index, its
// bytes in upper case, its own length, before any blank filling), instead
// of keeping the rows: seq stays empty after the read, the column counts of
// the gaps (stat_position) are still made. nullptr (the default): the rows
// are kept in seq.
extern void (*ali_row_hook)(int row, const unsigned char *text, size_t len);

// A batch run's request: the rows of a mapped file (a big one) are not copied
// but left where they lie in it, checked and counted as they are read (seq
// stays empty), and the mapping is kept until the next read. The rewrite
// takes them from there.
extern bool ali_rows_in_place;
struct file_row {
    const char *text; // in the mapped file: only in mapped_guard
    size_t len;
    bool lower; // holds letters to write in upper case
};
// The rows of the last read where they stay in the file; nullptr when they
// were kept in seq (or went to the hook).
const std::vector<file_row> *rows_in_file_ALI();
// work(arg) where the mapped file may be cut short by another program
// (SIGBUS): 0, or -1 when it was and work was stopped there.
int mapped_guard(void (*work)(void *), void *arg);

// A file read through one large buffer, a line at a time; closed when the
// stream goes, so that a reader stopped by an error leaves no file open.
// The descriptor of this run's lock on the alignment is read where it is
// (from the stream's own offset), never closed by the stream.
// An alignment's big file is read where it lies in the system's cache (mapped,
// data the whole file, at_eof from the start) instead of copied through the
// buffer.
struct ali_stream {
    int fd = -1;
    bool own = false; // fd is closed with the stream
    off_t offset = 0; // where the next read begins
    std::string path;
    narv::byte_block buf;
    char *data = nullptr; // buf's bytes, or the mapped file
    size_t room = 0;      // bytes at data
    bool mapped = false;
    size_t pos = 0, end = 0;
    bool at_eof = false;
    const struct stat *held = nullptr; // the locked file's status, when fd is the lock's
    struct stat status = {};           // the file's status when it was opened
    ali_stream() = default;
    ali_stream(const ali_stream &) = delete;
    ali_stream &operator=(const ali_stream &) = delete;
    ~ali_stream();
};
// Opens path, a regular file (fatal otherwise, as by ffopen_regular).
void ali_open(ali_stream &f, const char *path);
// The same: 0, or -1 with the reason (as open_regular gives it) in *why.
int ali_try_open(ali_stream &f, const char *path, std::string *why, bool may_map = false);
void ali_close(ali_stream &f);
// The next piece of the current line, from the read position to its line feed
// (included, *eol true) or to the end of the buffered data (*eol false); the
// piece is consumed. False at the end of the file.
bool ali_piece(ali_stream &f, const char **p, size_t *n, bool *eol);

// Next record line into ligne, comment lines skipped, no_line counting every
// line. any false: the line must be an identifier line. Returns 0 (line
// without its line feed in ligne), -1 (message in ligne) or -2 (end of file).
int read_line(ali_stream &f, bool any, int *no_line);
// The lines of the file read, other than its sequence lines, that stand
// before sequence line i (0 to nb_spec - 1), or after the last one (i ==
// nb_spec): the header, identifier and comment lines, whole, as read.
std::string_view ali_other_text(int i);
// Takes ligne as sequence nb_spec (upper case, alphabet chosen by the first
// one, every character checked) and stores it in seq. 0, or -1 with the
// message in ligne.
int interp_seq();
// Reads the ALI file at path into the tables, drawing nothing; name is the
// file as a message names it. 0, or -1 with the reason in ligne.
int read_ALI(const std::string &path, const std::string &name);
// Reads the aligned FASTA file at path into the same tables (identifiers
// the ">" lines less their ">", sequences over any number of lines, all of
// the same length; lines beginning with # before the first record kept as
// ali_other_text(0)); 0, or -1 with the reason in ligne.
int read_FASTA(const std::string &path, const std::string &name);
// read_FASTA when the file's first line begins with ">", read_ALI otherwise.
int read_alignment(const std::string &path, const std::string &name);
// Reads file_ALI; mode -1 batch (exits on refusal), 0 interactive.
// Returns 0 when read (and confirmed), -1 when refused or cancelled.
int read_File_ALI(int mode);
// Status of the file as the last read opened it: the rewrite refuses a file
// that another program has changed since.
extern struct stat stat_ALI;
// For each of the nb_nuc columns, the rows with a gap there, counted as the
// rows were read; nullptr unless seq holds the rows of the last read as they
// were read. Whatever changes rows in place calls rows_changed.
const uint16_t *read_gap_counts();
void rows_changed();

// ---- gaps.cpp: gap statistics and removal of all-gap columns ----

// Tables written by gaps.cpp; column numbers ascending, from 0.
extern std::vector<int> delcom;  // columns where every sequence has a gap
extern int nb_delcom;
extern std::vector<int> delrich; // columns where at least half, not all, have a gap
extern int nb_delrich;

// The four characters that count as a gap for type_seq (repeated when
// fewer): blank and the characters of residue code 0.
void gap_chars(unsigned char g[4]);
// Classifies the columns into delcom and delrich, drawing nothing.
void stat_position();
// Reports the counts of the lists: mode -1 on standard error, 0 in the panel.
void affich_stat_position(int mode);
// Classifies the columns (stat_position) and reports the counts.
void compute_stat_position(int mode);
// Removes the all-gap columns and rewrites the file with a ".bak" backup.
void write_file_ALI(int mode);
// The backup's name as a message gives it: the name beside file_ALI, or the
// whole path when file_ALI is a link (the backup goes beside its target).
std::string backup_name_ALI(int mode);
// Holds file_ALI (of the mode's folder) for this run: waits while another
// run holds it. Batch runs take it before reading; the rewrite takes it too.
// 0, or the error number of the file's opening (the lock is then not held).
int lock_file_ALI(int mode);
void unlock_file_ALI();
// The descriptor of this run's lock on the alignment at path, through which
// it is read without opening the name again (the stream reads it at its own
// offset and does not close it); -1 when the run holds no lock on path (or
// what it holds is not a regular file). *st: its status when locked.
int held_file_ALI(const char *path, const struct stat **st);

// ---- chooser.cpp: the alignment file chooser ----

// Runs the chooser; returns 0 once an alignment has been read and confirmed.
// Leaving the program happens inside it (Escape and the exit confirmation).
int choice_File_ALI();
extern const char banner[];  // window title and options dialog title
// Grid set up on dir_SEQ, files counted, page 0 read (no file: warning, exit 1).
void init_choice_File();
// Full redraw of the chooser, the name at cursor highlighted.
void affich_choice_File(int cursor);
// Clock and grid redraw.
void affich_all_case_choice_File(int cursor);
// The key bar of the current page.
void affich_bandeau();
// What lies under the species-group list: the whole chooser, or the blank
// screen of the start-up.
void affich_choice_File_under();

// ---- frame.cpp: systematic frames and "korda.ref" ----

constexpr int MAX_FRAME = 100;      // frame files listed
constexpr int FRAME_NAME = 8;       // characters of a frame name, extension excluded
constexpr int MAX_GROUPE = 600;     // entries of the group table, "Cupboard" included
constexpr int GROUPE_NAME = 21;     // characters of a group name

// Tables written by frame.cpp.
extern std::vector<std::string> file_frame; // frame names, ascending byte order
extern int nb_frame;                        // frames listed, 1 to MAX_FRAME
extern int no_frame;                        // index of the current frame in file_frame
extern std::vector<std::string> groupe;     // node names in post-order, then "Cupboard"
extern int nb_groupe;                       // entries of groupe, "Cupboard" included
// For each entry of groupe, the index of its parent node in the frame's tree;
// -1 for the root and for "Cupboard". A parent comes after its children.
extern std::vector<int> pere_groupe;
extern std::string file_NOM;                // full path of the current species-group file
extern std::string file_COL;                // third line of "korda.ref", carried unchanged

// Names of the files of dir (a prefix) that end in ext (".fra"), ext taken
// off, in ascending byte order; names beginning with a dot left out, and all
// but regular files and links to them.
std::vector<std::string> list_files_ext(const char *dir, const char *ext);
// Lists the frame files of dir_NARVEXE; ends the program if there is none.
void read_all_frame();
// Start-up: restores frame and species-group file from "korda.ref" (asking
// for a species-group file when needed) and reads the current frame.
void read_FRA_NOM();
// Reads the tree of frame no_frame into groupe; every failure is fatal.
void read_frame();
// The same for the frame file at path.
void read_frame_FRA(const std::string &path);
// The parser of read_frame's tree line; *cursor is a position in it, which
// both advance. creer_arbre: an inner node from its "(" on; remplir_noeud: a
// node's name and branch text. Both leave *cursor on the character that ends
// the node (",", ")" or ";"); a line out of form is a fatal error.
void creer_arbre(size_t *cursor);
void remplir_noeud(size_t *cursor);
// Writes "korda.ref" in dir_DATA.
void write_FRA_NOM();
// The frame file and the species-group file that "korda.ref" names, as
// paths (empty when it names none); false when there is no "korda.ref".
bool read_ref_FRA_NOM(std::string *frame_path, std::string *nom_path);
// The frame list screen (F3 of the chooser).
void choice_frame();
// Shows frame index and asks for confirmation: 0 after Enter (the frame is
// then current and read), -1 after Escape or a warning that it cannot be read.
int confirme_choice_frame(int index);
// Draws one name of the frame list, plain or highlighted.
void color_case_liste_frame(int index, int highlighted);

// ---- nom.cpp: species-group files ----

// Written by nom.cpp: for sequence i, its index in groupe (0 to nb_groupe - 1).
extern std::vector<int> no_groupe;
// Gives every sequence of the alignment its group from file_NOM; failures are fatal.
void read_file_nom_groupe();
// The species-group file list (F4 of the chooser): 0 when a file was chosen
// or created (file_NOM set), -1 on Escape.
int choice_file_NOM();
// Draws the list panel of count entries (slots of 20 characters), all plain.
void affich_choice_file_NOM(int count, const char *names);

// ---- search.cpp: the function menu and the shared-gap search screen ----

// Function menu: the removal of the all-gap columns or the walk over the gap-rich sites.
void choice_fonc();
// Draws the fixed frame of the search screen.
void affich_menu_possible();
// Draws the print choice of a site: item 0 yes, any other no, highlighted or not.
void color_case_choice_imp(int item, int highlighted);
// Runs the walk over the gap-rich sites.
void parcour_possible();
// Text colour of a share value 0 to 10.
void choice_couleur(int value);

// ---- consensus.cpp: site consensus and report ----

constexpr int CONS_MAX = 60; // columns of the consensus window: 30 before the site, the site, 29 after

// State written by consensus.cpp for the site last computed. A side (residue
// or gap) without species has an empty consensus string.
extern std::vector<int> spec_nuc;   // per sequence: 1 residue at the site, 0 gap or undetermined
extern int nbspecnuc;               // sequences of the residue side
extern int nbgroupenuc;             // distinct groups of the residue side
extern int nbgroupedel;             // distinct groups of the gap side
extern std::vector<int> no_groupe1; // groups of the residue side, in order of first appearance
extern std::vector<int> no_groupe2; // groups of the gap side, the same way
extern int debut, fin;              // window of columns, debut included, fin excluded
extern char cons1[CONS_MAX + 2], cons2[CONS_MAX + 2]; // consensus of each side over the window
extern int pc_cons1[CONS_MAX + 2], pc_cons2[CONS_MAX + 2]; // share of the consensus, tenths rounded down
extern int nb_pres1[30], nb_pres2[30]; // per code, the counts of each side at the last window column

// Computes the two sides of a site, their counts and consensus rows; draws nothing.
void calcul_consensus(int site);
// Draws the site last computed into the search screen.
void affich_consensus(int site);
// Computes the site (calcul_consensus) and draws it (affich_consensus).
void recherche_consensus(int site);
// Appends the report entry of the site last computed to sortie, whole or not
// at all; 0 when written, else the system's error number of the failed write.
int imprimer(int site);

// ---- indels.cpp: the indel characters and the group match ----

// One indel character: a distinct run of gap columns of some sequence,
// terminal gaps excepted.
struct car_indel {
    int start, end;  // first and last column of the run (from 0; all-gap columns left out)
    int length;      // its columns, all-gap columns not counted
    int with, without, unknown; // sequences scored 1, 0, and - or ?
    int groupe_with, misfits_with;       // best node for those scored 1 (-1: none), its misfits
    int groupe_without, misfits_without; // the same for those scored 0
    size_t membres;  // where its sequences scored 1 begin in membres_indel
};

// Tables written by indels.cpp for the current alignment.
extern std::vector<car_indel> indel; // ordered by start, then end
extern int nb_indel;
extern std::vector<int, large_allocator<int>> membres_indel; // the sequences scored 1, character by character, in row order
// With calcul_indels(true): row i holds the nb_indel scores of sequence i
// ('0', '1', '-', '?'), rows one after the other.
extern std::vector<char> matrice_indel;

// Finds the indel characters of the alignment (delcom from stat_position,
// no_groupe for the group match), and the matrix when asked; draws nothing.
// The rows are those of seq, or, when the reader kept none, those that it
// gave to indel_row as it read them.
void calcul_indels(bool matrix);
// The runs and missing stretches of row r (upper case, len bytes, blank
// filled beyond them), kept for calcul_indels; row 0 begins an alignment.
// The reader's ali_row_hook for --indels.
void indel_row(int r, const unsigned char *row, size_t len);
// Group match of two sets of sequences, given per group (0 to nb_groupe - 2,
// "Cupboard" left out) by their counts in in and out: for each set, the node
// of the frame with the fewest misfits (members of the set outside it, plus
// those of the other set inside it; members of a node are those of its
// subtree), ties to the node with fewer of the sequences, then the earlier.
// -1 when the set is empty.
void match_groupe(const int *in, const int *out, int *g_in, int *m_in, int *g_out, int *m_out);

// ---- misfits.cpp: the group match told by name, the sequences in the frame's order ----

// The side of each sequence for a group match: 1 in the set, 0 in the other
// set, -1 in neither (undetermined, or in "Cupboard").
// For site s, the one last computed by calcul_consensus: 1 a residue, 0 a gap.
void sides_site(int s, std::vector<signed char> *side);
// calcul_indels for the screens and the figure: with the matrix when it holds
// at most MAX_SCORES scores, so that the sequences scored 0 can be named.
constexpr size_t MAX_SCORES = size_t(1) << 28;
void calcul_indels_sides();
// For indel character c: 1 scored 1, 0 scored 0. Needs matrice_indel (false
// without it: then only the sequences scored 1 are known, as 1).
bool sides_indel(int c, std::vector<signed char> *side);
// The other set's view: 1 and 0 exchanged.
void sides_swap(std::vector<signed char> *side);
// The group match of the set (side 1) against the other (side 0), as
// match_groupe gives it: the best node (-1 for none) and its misfits.
void match_sides(const std::vector<signed char> &side, int *g, int *misfits);
// The group match of both sides of site s, the one last computed, as --sites gives it.
void match_site(int s, int *g_res, int *m_res, int *g_gap, int *m_gap);
// True when group g is node or lies below it in the frame's tree.
bool dans_groupe(int g, int node);
// The misfits of node for the set (side 1), in alignment order: the set's
// sequences outside it and the other set's inside it.
std::vector<int> misfits_groupe(const std::vector<signed char> &side, int node);
// "Fungi" when exact, "Fungi +2" with two misfits, "no group" for -1.
std::string nom_groupe_misfits(int g, int misfits);
// The sequences ordered by the frame: the groups in the order of the group
// table (children before their node, as the tree is written), "Cupboard"
// last, the alignment's order within a group.
std::vector<int> ordre_frame();

// ---- figure.cpp: the figure of an indel, an SVG drawing ----

// Colour of a residue on the screen (a palette index): the classes of the
// figure's scheme, gaps dark grey.
int couleur_residu(char c);
// The figure of the columns from start to end (from 0), with context columns
// on each side: the excerpt, rows in the frame's order with their groups, the
// columns boxed, gaps shaded, residues coloured; file names the alignment in
// the title. label: what the boxed columns are, under the title ("" none);
// clade: a group whose members' rows a bracket at the right names (-1 none).
std::string figure_indel(int start, int end, int context, const std::string &file, const std::string &label,
                         int clade);
// What the figure and the view say of character c: the group of its gap or
// of its residues (the side that fits better, the gap's on a tie), and the
// misfits by name.
std::string label_indel(int c);
// The group that label_indel names (-1 none).
int clade_indel(int c);

// ---- sharedindels.cpp: the screen of the shared indels ----

// The third function: the informative indel characters, best first; Enter
// shows one, Escape goes back.
void choice_indel();
// The informative characters of indel (at least two sequences scored 1 and
// two scored 0), best first: fewest misfits on either side, then the
// longer, then by position.
std::vector<int> tri_indel();
// Appends the report entry of character c to sortie, whole or not at all; 0,
// or the system's error number of the failed write.
int imprimer_indel(int c);

// ---- analysis.cpp: the analysis commands (--indels, --sites, --to-ali) ----

// True when arg names one of the analysis commands.
bool analysis_command(const char *arg);
// Runs the analysis command of the command line; returns the exit status
// (0, 1 when a file failed, 2 for a usage error).
int run_analysis(int argc, char **argv);

#endif
