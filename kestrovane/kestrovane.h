// kestrovane.h: the global tables of kestrovane and the procedures of its files.
//
// Texts and tables are sized to the data (std::string, std::vector); the
// limits of the data model (10,000 species, names of 79 characters) are
// checked where the data is read.
#ifndef KESTROVANE_H
#define KESTROVANE_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "narv.h"

// ---- avert.cpp: run mode, input name and warnings ----

extern const char banner[];       // window title
// usage.cpp: -h, --help and --version answered (and the program ended)
// before anything else; a lone batch name that converts nothing ends the run
// with status 1.
void command_line(int argc, char **argv);
// Whether the batch name is converted; false after the line that says it is not.
bool name_converts(const char *name);
extern unsigned char drap_interact; // 1 interactive, 0 batch; set once at start
extern std::string file_PHYLIP;   // input file, from the command line or the chooser
// One warning: a box at row 10 in a window, a standard-error line in batch
// (counted in nb_avert: a batch run that warned ends with status 1); the
// detail, when given, is its next line, in the same box.
void avertir(const std::string &message, const std::string &detail = "");
extern int nb_avert;
// A warning of a conversion: said at once by avertir, or, on a thread that
// converts a tree ahead of the outputs written (warnings_kept set), kept to be
// said in turn, just before its tree's output is written.
using kept_warnings = std::vector<std::pair<std::string, std::string>>;
extern thread_local kept_warnings *warnings_kept;
void warn(const std::string &message, const std::string &detail = "");
// The yellow panel shown while a conversion works (window only).
void progress_panel(const char *text);
// Removes the progress panel (before a question drawn over part of it).
void progress_panel_off();
// The cyan result panel, with the files written on the line below the text
// when given; waits for a key and clears it (window only).
void result_panel(const std::string &text, const std::string &written = "");

// ---- io.cpp: derived file names, line reading, whole-file writing ----

// Whether a name is a tree file's: one containing ".tre" (.tre, .con.tre,
// .trees, .treefile), ending in ".t", or in the ending of a Newick file of
// today's programs (.nwk, .newick, RAxML-NG's .raxml.bestTree, .support,
// .bootstraps and .mlTrees, IQ-TREE's .contree and .ufboot).
bool is_tree_name(const std::string &name);
// The stem of the outputs of a tree file: the bare stem, followed for the
// files of RAxML-NG and IQ-TREE other than the best tree by the kind of
// trees ("x.raxml.bootstraps" -> "x_bootstraps"; "x.raxml.bestTree" -> "x").
std::string output_stem(const std::string &name);
// Whether a name is converted: a tree file's, or one containing ".out" as a
// consensus listing (both for a name with both).
bool converts(const std::string &name);
// Converts file_PHYLIP by what its name contains, the trees first; a name
// of no file, or of one that is not a regular file that can be read, gives a
// warning.
void convert_file_PHYLIP();

// The input name cut just after the first full stop of its last path
// component ("dir/data.tre" -> "dir/data."); the name and "." without one.
std::string stem_with_stop(const std::string &name);
// The same cut just before that full stop ("dir/data").
std::string bare_stem(const std::string &name);

// A text file read line by line, lines of any length (RAII: closed on exit).
struct LineFile {
    FILE *f = nullptr;
    char *data = nullptr;
    size_t cap = 0;
    narv::byte_block block; // the stream's buffer
    std::string path;       // for the message of a failed read
    explicit LineFile(const std::string &path); // ffopen_regular: fatal unless a regular file opens
    ~LineFile();
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;
};
// The next line with its line break, if any; false at the end of the file.
// A failed read is fatal ("Problem in reading file %s (%s)"), never taken
// for the end.
bool next_line(LineFile &file, std::string_view *line);
// The line without its final "\n" or "\r\n".
std::string_view sans_break(std::string_view line);
// One of several outputs of a run, which new_file_group_commit then puts in
// place together (one flush to the disk for all).
void write_output(narv::new_file_group &outputs, const std::string &path, const std::string &text);

// ---- nblist.cpp: species lists and short identifiers ----

constexpr int MAX_SPEC = 10000;    // species of one list
constexpr int MAX_NAME = 79;       // characters of a species name
constexpr int MAX_COMMENT = 50;    // comment lines kept from a list
constexpr int COMMENT_WIDTH = 160; // characters kept of a comment line

extern std::string file_nb;                   // species list file (stem, then with "nbs"/"nbm")
extern int nb_spec;                           // species of the current list
extern std::vector<std::string> ident;        // full names, list order
extern std::vector<std::string> ident_phylip; // short identifiers, same order
extern int nb_comment;                        // comment lines stored, 0 to 50
extern std::vector<std::string> comment;      // their first 160 characters, no line break
extern std::string buffer;                    // the tree token handed to write_ident

// Reads the list named by file_nb (stem with its full stop) and builds the
// identifiers. 0 when read; -1 after a warning (no list, or a list that
// cannot be used).
int read_file_nb();
// Builds ident_phylip from ident, numbering the names whose first 10
// characters coincide.
void creer_ident_phylip();
// Index of the first species whose short identifier is exactly id, or -1.
int find_ident_phylip(std::string_view id);
// Index of the first species whose full name is exactly name, or -1.
int find_full_name(std::string_view name);
// Writes the full name of the token in buffer, and ":", to out (see nblist.cpp):
// a short identifier, else a full name; else a warning naming the token and
// the fallbacks of the 10-character prefixes.
void write_ident(std::string &out);
// The same for the token id (buffer is set to it only when neither the short
// identifiers nor the full names know it).
void write_ident(std::string &out, std::string_view id);

// ---- lengths.cpp: branch lengths ----

// Reads a length text as single precision: true when it holds a number.
bool read_length(std::string_view text, float *value);
// Appends value with "%.5f".
void write_length(std::string &out, float value);
// A plain decimal length ("0.01234567", "-2", ".5") that begins at text,
// written straight as write_length would write its read_length value, when
// its digits tell that value's five decimals without doubt: the characters
// it takes (the caller looks at what follows), or 0 with nothing written.
size_t copy_plain_length_at(const char *text, const char *end, std::string &out);

// ---- nexus.cpp: NEXUS tree files (MrBayes, BEAST) ----

// Whether the first text of the file is "#NEXUS" (in any case).
bool is_nexus_file(const std::string &path);
// A NEXUS file read statement by statement, with the translate table of its
// TREES block.
struct NexusFile {
    LineFile in;
    std::string_view line; // the line being read, from position at
    size_t at = 0;
    bool in_trees = false;
    std::unordered_map<std::string, std::string> translate;
    explicit NexusFile(const std::string &path);
};
// The next tree of the TREES block into arbre as Newick ending with ";\n"
// (without build, only passed over, as when the trees are counted): 1; 0 at
// the end of the file; -1 when the file ends inside a tree.
int next_nexus_tree(NexusFile &file, bool build = true);

// ---- tree.cpp: tree file conversion ----

extern std::string file_tre;   // tree file being converted
extern std::string file_arb;   // tree file being written
extern std::string debut_file; // stem of the output names of several trees
extern std::string arbre;      // text of the tree being converted
extern int nb_diff_arbre;      // trees in file_tre
extern unsigned char pres_dist; // 1 when the tree text carries lengths (a ':')
extern unsigned char nexus_tre; // 1 when file_tre is a NEXUS file (set by first_read_tre)
extern const char texte1[2][30]; // conversion modes of the menu

// Converts the tree file named in file_PHYLIP.
void analyse_file_tre();
// Sets nb_diff_arbre to the number of lines of file_tre that end a tree (");",
// "):0.0;" ...) or hold "];"; for a NEXUS file, to its tree statements.
void first_read_tre();
// Writes every tree of file_tre into its own file.
void analyse_file_all();
// Writes tree n (from 1) of file_tre into one file named by the user.
void analyse_file_single(int n);
// Appends the tree held in arbre in the suite's notation to out.
void write_arbre(std::string &out);

// ---- consensus.cpp: consensus output conversion ----

extern std::string file_out; // consensus listing being converted
extern std::vector<int> ord; // listing position -> species index, -1 when unknown

// Converts the consensus listing named in file_PHYLIP into a group file.
void analyse_file_out();

// ---- chooser.cpp: the input file chooser ----

extern const char exe[6][9]; // the programs offered by the launcher (F2)

// Runs the chooser screen; ends the program from within (status 0 after a
// confirmed exit, 1 when the folder holds no ".out", ".tre", ".trees" or ".t"
// file).
[[noreturn]] void choice_file_PHYLIP();
// Geometry for the window's size, count of the files, page 0 read.
void init_choice_File();
// The whole screen: frame, description, rule, key bar, then the grid.
void affich_choice_file_PHYLIP(int i);
// The clock and the grid, name i highlighted.
void affich_all_case_choice_file_PHYLIP(int i);
// The key bar of the current page.
void affich_bandeau();

#endif
