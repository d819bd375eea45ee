// narv.h: the one public header of lib-narv, the console and utility library
// linked into tarnovek and kestrovane.
//
// Everything lives in namespace narv (the text-screen primitives begin with an
// underscore, which is reserved at global scope). Programs say
// `using namespace narv;`. Limits are part of the data model: directory
// prefixes of 89 characters, file names of 19.
#ifndef NARV_H
#define NARV_H

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

#include "grx.h"

namespace narv {

// ---- key codes returned by GrKeyRead and compared by every screen ----

constexpr int KEY_BS = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_DEL = 127;
constexpr int KEY_STAB = 271;                 // Shift+Tab
constexpr int KEY_F1 = 315, KEY_F2 = 316, KEY_F3 = 317, KEY_F4 = 318, KEY_F5 = 319;
constexpr int KEY_F6 = 320, KEY_F7 = 321, KEY_F8 = 322, KEY_F9 = 323, KEY_F10 = 324;
constexpr int KEY_HOME = 327, KEY_UP = 328, KEY_PGUP = 329, KEY_LEFT = 331;
constexpr int KEY_RIGHT = 333, KEY_END = 335, KEY_DOWN = 336, KEY_PGDN = 337;
constexpr int KEY_KPDEL = 339;                // keypad Delete: no screen uses it
constexpr int KEY_SF1 = 340, KEY_SF10 = 349;  // Shift+F1 .. Shift+F10
// Not a key: the terminal's size changed (grx_read_key_or_resize, only to
// the screens that lay themselves out again; see screen.cpp).
constexpr int KEY_NEWSIZE = GRX_KEY_RESIZE;

// ---- files.cpp: environment, directories, fatal errors, file utilities ----

constexpr int DIR_MAX = 89;   // longest directory prefix accepted
constexpr int NAME_SLOT = 20; // slot of a file-name list: 19 characters and a terminator

// Directory prefixes, set once by init_dir (files.cpp), each ending with "/".
extern char dir_NARVEXE[100]; // executables, help files, fonts, frames
extern char dir_ALI[100];
extern char dir_DATA[100]; // settings, species-group files, "korda.ref"
extern char dir_NARV[100];
extern char dir_SEQ[100]; // alignment files
extern char dir_TYPE[100];

extern const char Mois[12][10]; // "January" first
extern const char Jour[7][10];  // "Sunday" first

// Ends the process with the status (end.cpp): every stop on an error goes
// through it.
[[noreturn]] void end_program(int status);
// Sets the six directory prefixes from NARVEXE and NARV, or ends the program
// (the message on its line, then a hint of what to set) when one is unset or
// empty.
void init_dir();
// The folder of the help files and fonts installed with the programs (for
// NARVEXE), or empty when the program does not run from an install.
std::string installed_share_dir();
// "3.01 (20 October 2005)" from a banner "name    Version 3.01   20 October
// 2005   (credit)": the version number and the date, for --version.
std::string version_of_banner(const char *banner);
// What the command line asks before anything else: for -h or --help (anywhere
// among the arguments) prints usage (the program's own text, up to its lines
// on NARVEXE and NARV), the window's variables, where the help file is and
// the manual's name; for --version, the release's version and date (the
// package's, "program (narv-suite) 1.0.0 (date)"), then the banner's own
// "3.01 (date)". Both end the
// program with status 0; otherwise it returns.
void answer_help_or_version(int argc, char **argv, const char *program, const char *banner, const char *usage);
// An argument that begins with "-" (other than -h, --help and --version,
// answered before) ends the program with status 2 and one line naming it;
// nothing has been read or written then. "-" alone is not an option.
void refuse_unknown_option(int argc, char **argv, const char *program);
// Makes the folders of NARV that the programs read from and write in,
// dir_SEQ and dir_DATA, with the folders above them, when they are missing;
// returns those of the two that it made, for the program to say so. A folder
// that cannot be made is left to the messages of the files that need it.
std::vector<std::string> make_narv_dirs();
// The text as a message may show it, so that input never drives the
// terminal: the C0 controls and DEL in caret notation (a carriage return is
// ^M, ESC ^[, DEL ^?), and the C1 controls as M- and the caret form of the
// byte 128 below (CSI is M-^[, ST M-^\), whether written as UTF-8 (U+0080 to
// U+009F, bytes C2 80 to C2 9F) or as a byte 0x80..0x9f of no UTF-8
// character, which an 8-bit terminal obeys. Every other UTF-8 character, and
// every other byte from 0xa0 up (the letters of a Latin-1 name, which the
// screens draw too), stays as it is; so does a ^ of the text. A terminal
// that takes each byte for a Latin-1 character still gets the continuation
// bytes 0x80..0x9f of valid UTF-8 letters (s with acute is C5 9B): names in
// UTF-8 are kept whole rather than made safe for such terminals. The
// screens draw every byte as a glyph and never use this.
std::string shown_text(std::string_view text);
// Clears the window if one is open, writes the banner and the message (its
// control characters shown as by shown_text) on standard error and ends the
// process with status 1.
[[noreturn]] void erreur_fatale(const char *message);
// Called once by erreur_fatale before it says anything, when set: a program
// that has work running ahead of what it has said (conversions made while
// it reads) says what comes before the error first.
extern void (*before_fatal_error)();
[[noreturn]] void erreur_fatale(const std::string &message);
// erreur_fatale with "Insufficient available memory": the end of a run that
// the memory allowed cannot hold, for the handler of both programs' main
// (std::bad_alloc, and std::length_error of a size no container can take).
[[noreturn]] void erreur_fatale_memoire();
// Opens a file; never returns without a stream ("Problem in opening file %s").
FILE *ffopen(const char *path, const char *mode);
// Opens a file for reading without waiting on it (a FIFO with no writer
// would hold the open for ever) and only when it holds a regular file, or a
// link to one: the descriptor, in blocking mode again. -1 otherwise, with
// *why the system's reason ("No such file or directory") or what the name
// holds ("is a FIFO, not a regular file"; a device, a folder, a socket).
// *status (when given): the file's status, as the open found it.
int open_regular(const char *path, std::string *why, struct stat *status = nullptr);
// True when open_regular opens path (then closed again); false with *why.
bool readable_regular(const char *path, std::string *why);
// The same as a stream (nullptr with *why).
FILE *fopen_regular(const char *path, std::string *why);
// "Problem in reading file %s (%s)": the path and the reason of open_regular.
std::string reading_problem(const std::string &path, const std::string &why);
// fopen_regular, or ends the program with reading_problem.
FILE *ffopen_regular(const char *path);
// Deletes a file if it exists; fatal if an existing file cannot be deleted.
void rremove(const char *path);
// Gives the content of old_path the name new_path (copy, then delete); fatal
// if new_path exists or if any step fails, before the old file is deleted.
void rrename(const char *old_path, const char *new_path);
// Current local date and time, "%s %d %s %d at %d hours %d" (<= 42 chars).
void date(char *text);
// Last-modification date of a file, "%d %s %d at %d hours %d" (<= 32 chars).
void date_fichier(const char *path, char *text);
char *strupr(char *text);
char *strlwr(char *text);
char *strrev(char *text);
// Case-blind comparison of ASCII letters, bytes taken as signed: -1, 0 or 1.
int stricmp(const char *a, const char *b);
// True when a file (of any kind) of that path exists.
bool file_exists(const char *path);
// Wildcard match of one file name against one pattern (*, ?, [set]); a name
// beginning with "." matches only a pattern beginning with ".".
bool match_name(const char *pattern, const char *name);
// Number of names of the directory (prefix, or "" for the current one) that
// match one of the space-separated patterns; 0 if it cannot be read.
int compte_nb_file(const char *dir, const char *patterns);
// The same names, sorted by byte order, cut to 19 characters, in a new block
// of 20-character slots (released by the caller with free); *names untouched
// when *count is 0.
void read_name_file(const char *dir, const char *patterns, char **names, int *count);
// The same names whole, sorted by byte order, less those that are not regular files or links to them
// (folders, FIFOs, devices, dangling links): what a chooser lists.
std::vector<std::string> list_regular_file(const char *dir, const char *patterns);

// A buffer whose bytes are left as they are (not zero-filled): a large one
// costs only the pages that are written, which matters to a run on a small
// file, where every page touched is a good part of the time. It begins on a
// cache line: the system copies a file into memory that does not (malloc's
// 16-byte alignment) at a third of the speed on some processors.
struct byte_block {
    static constexpr std::align_val_t ALIGN{64};
    struct release {
        void operator()(char *p) const { ::operator delete[](p, ALIGN); }
    };
    std::unique_ptr<char[], release> bytes;
    size_t length = 0;
    byte_block() = default;
    explicit byte_block(size_t n) : bytes(static_cast<char *>(::operator new[](n, ALIGN))), length(n) {}
    char *data() { return bytes.get(); }
    const char *data() const { return bytes.get(); }
    size_t size() const { return length; }
};

// ---- replace.cpp: files replaced whole, never half-written under their name ----

// A new text for path, written to a temporary file beside it (hidden,
// unique, created exclusively) and renamed over path once flushed to disk.
struct new_file {
    std::string path;      // the final name
    std::string tmp;       // the temporary name while it exists
    std::string unchanged; // said after every failure (what has stayed as it was)
    int fd = -1;
    bool synced = false; // flushed, and not written since
    int pending = -1;    // its place in the list of files removed at exit
    unsigned long dev = 0, ino = 0; // the temporary file, as made (its name is checked before the rename)
    // A file of a group made without any name (the system removes it with
    // the process, whatever ends it), given its final name at the commit:
    // how it gets that name (replace.cpp), or 0.
    int unnamed = 0;
    // The earlier file of the name, held (O_PATH) until the new one has
    // taken its place: the system's freeing of it is then done on the
    // group's threads, not in the rename.
    int earlier_fd = -1;
    new_file() = default;
    new_file(const new_file &) = delete;
    new_file &operator=(const new_file &) = delete;
    ~new_file(); // a text never committed is removed
};
// Creates the temporary file: permission bits (and, where allowed, owner) of
// the existing file, else those of a new one. A link (or any other file that
// is not a folder) of the name will be replaced, never written through.
// Fatal, with unchanged appended, when path is a folder or a file that may
// not be written ("(Permission denied: the file is write-protected)" when
// its owner has taken away his own right to write it), or no file can be made.
// seen: the status of path (lstat) when the caller has just taken it.
void new_file_open(new_file &f, const std::string &path, const std::string &unchanged,
                   const struct stat *seen = nullptr);
// The same, but -1 with the message instead of the end of the program; 0 when made.
int new_file_try(new_file &f, const std::string &path, const std::string &unchanged, std::string *message);
// Gives the new file its final name at once, without a flush (a file written
// as the run goes, such as a report), and hands over its descriptor, open for
// writing; -1 with the message (and the temporary file removed) on failure.
int new_file_name_now(new_file &f, std::string *message);
// Writes n bytes; a failure removes the temporary file and is fatal.
void new_file_write(new_file &f, const char *p, size_t n);
// Removes the temporary file and ends the program with the error err.
[[noreturn]] void new_file_failed(new_file &f, int err);
// Removes the temporary file (the final name stays as it was).
void new_file_abandon(new_file &f);
// Flushes the text to disk; fatal on failure.
void new_file_sync(new_file &f);
// Flushes the text to disk (unless new_file_sync already did), renames it
// over path and flushes the folder; fatal on failure (after the rename, with
// a message that says the new text is in place).
void new_file_commit(new_file &f);
// What a failure says of path after its message: "; path is left unchanged",
// or "; path has not been written" when there is no file of that name yet.
std::string unchanged_text(const std::string &path);
// Replaces path by text in one step, as a new file committed; fatal (with
// unchanged_text) when it cannot be written in full.
void write_whole_file(const std::string &path, const std::string &text);

// The new files of one run given their names together (the outputs of a
// conversion): each is written to its temporary file as a new_file is; then
// all are flushed to disk together (one flush of the file system: the
// data and one commit of its journal, instead of two for every file),
// renamed, and each folder flushed once. Every output is whole at
// every moment, the old one or the new one. Should the process be allowed
// fewer open files than the group holds, the files written so far are
// committed first and the group goes on.
struct new_file_group {
    std::deque<new_file> files; // written, not yet renamed
    std::vector<std::string> unchanged; // what each one's failure says of it
    size_t budget = 0;          // files the group may hold open (0: not known yet)
    size_t renamed = 0;         // files already given their names
    std::string last_renamed;   // the last of them
    // The files the caller means to write, when it knows: for a few, each
    // name is looked at alone; for more, their folder is read once, and what
    // it held (earlier outputs, temporary files left over) is known from
    // that reading.
    size_t expected = 0;
    std::shared_ptr<struct group_folders> folders; // the folders read (replace.cpp)
    // Files given by new_file_group_write_later, not yet written.
    struct waiting {
        std::string path, text;
        std::function<void(std::string &)> make; // makes the text, when it is made on a thread
        std::function<void()> before;
    };
    std::vector<waiting> later;
    size_t later_bytes = 0;
    // Those being written meanwhile (replace.cpp); last, so that its threads
    // end before the files they write go.
    std::unique_ptr<struct group_batch> running;
    // A flush to the disk of the files written so far, made on a thread
    // while the next ones are written: the one flush before the renames then
    // has less to wait for (replace.cpp).
    std::unique_ptr<struct group_early_flush> early;
    // The threads that write the files beside the caller, kept from one part
    // to the next (replace.cpp); last, so that they end first.
    std::unique_ptr<struct group_workers> workers;
    new_file_group();
    ~new_file_group();
    new_file_group(const new_file_group &) = delete;
    new_file_group &operator=(const new_file_group &) = delete;
};
// Writes the n bytes at p as the new text of path (a failure says what
// unchanged_text says of it); fatal on failure, every file of the group not yet renamed
// then being removed.
void new_file_group_write(new_file_group &g, const std::string &path, const char *p, size_t n);
// new_file_group_write with the writing put off: the texts are kept and
// written several at a time, each file on one of a few threads (most of the
// cost of a small file is the system's work on it, which threads share).
// All goes as if each file were written when given: before, when set, is
// called just before what the writing of path brings (the end of the run on
// its failure), in the order the files were given, and a failure ends the
// run with the same message. The files are written when enough wait, and by
// new_file_group_settle and new_file_group_commit.
void new_file_group_write_later(new_file_group &g, const std::string &path, std::string text,
                                std::function<void()> before = nullptr);
// The same, the text made by make on the thread that writes it (make must be
// safe to call beside the others; any text it leaves to the main thread
// comes through before, called after it); size tells about what it makes.
void new_file_group_write_later(new_file_group &g, const std::string &path,
                                std::function<void(std::string &)> make, size_t size,
                                std::function<void()> before);
// Writes the files that wait (see new_file_group_write_later).
void new_file_group_settle(new_file_group &g);
// Flushes, renames and flushes the folders of the files written; fatal on
// failure, with a message that says which files hold their new text.
void new_file_group_commit(new_file_group &g);

// Makes bak hold the current content of path in one step: a hard link renamed
// over bak, or a flushed copy renamed so where links cannot be made. The new
// name of a link is not flushed here: the caller flushes the folder (after
// its own new file, whose flush commits the same journal on most file
// systems, which makes the folder's flush cheap) before path is replaced.
// held_fd: a descriptor the caller holds open on path (its status *held_st),
// used instead of opening path again.
void backup_file(const std::string &path, const std::string &bak, const std::string &unchanged, int held_fd = -1,
                 const struct stat *held_st = nullptr);
// The folder part of a path with its final "/", or "" for none.
std::string folder_of(const std::string &path);
// Flushes the folder of path (names just given) to disk; 0, or the error
// number of a failed flush.
int sync_folder(const std::string &path);
// The message of a failed flush of the folder of path.
std::string folder_sync_problem(const std::string &path, int err);

// ---- batch.cpp: a batch run on several files, a process for each ----

// The files of one batch run of several, as they end.
struct batch_run {
    const char *program = "";     // names the messages: "tarnovek"
    const char *failed_text = ""; // what a file with a status other than 0 did: "failed"
    int nb_file = 0;         // files started
    std::vector<std::string> failed; // the files that failed, in order
    bool started = false;    // the clean-up of the signals entered
};
// Starts the run of file in a child process: true in the child, which does
// the file's work and ends as a run on that file alone ends; false in the
// parent once the child has ended, a file that did not end with status 0
// said (one line) and counted among the failed.
bool batch_child(batch_run &run, const char *file);
// The end of the run: 0 when every file ended with status 0; otherwise the
// line naming the failed files, and 1.
int batch_end(const batch_run &run);
// The end of a batch run on one file whose work is done, with the status:
// the output streams flushed and the library's clean-ups made, without
// taking down the programs' tables one by one (a good part of a run on a
// small file).
[[noreturn]] void batch_done(int status);

// ---- residue.cpp: residue codes ----

// Nucleotide code 0 (gap) to 16 (undetermined), -1 for a non-residue.
int code_arn(char c);
// Protein code 0 (gap) to 21 (undetermined), -1 for a non-residue.
int code_prot(char c);

// ---- screen.cpp: the text screen on a graphics window ----

extern int _nb_line, _nb_col;        // rows and columns of the window
extern int _gr_size_x, _gr_size_y;   // cell height and width in pixels
extern int _type_font;               // 0 PC fonts, 1 cour files, 2 xm files
extern int x1_win, y1_win, x2_win, y2_win; // text window, 0-based screen cells
extern int x_c, y_c;                 // text position in the text window, 0-based
extern GrColor color_c, bgcolor_c;   // text and background colours
extern GrTextOption textopt_c;       // font and colours of every text draw
extern GrColor *egacolors;           // the 16 EGA colours, set by open_window
extern GrCursor *cursor;             // the text cursor, built by open_window
extern int xold, yold;               // pen for _moveto/_lineto, in pixels
extern bool window_open;             // set once open_window has run

// Reads "qor.sys" from dir_DATA, or takes the defaults (0, 14, 8, 34, 80)
// when the file is missing, short, or holds values the options dialog cannot give.
void read_config_qor();
// Opens the window with the current settings, or rebuilds it when open. In a
// terminal, _nb_col and _nb_line take the terminal's size first.
void open_window(const char *title);
// True when the screen's size follows a terminal rather than the settings.
bool follows_terminal();
void _settextwindow(int top, int left, int bottom, int right);
void _settextposition(int row, int col);
void _gettextposition(int *row, int *col);
void _settextcolor(GrColor colour);
void _setbgcolor(GrColor colour);
// Draws at the text position; no wrap, no clip but the window's edge.
void _outtext(const char *text);
// 0: the whole window to black; otherwise the text window only.
void _clearscreen(int which);
// A cleared framed panel that becomes the text window, text colour = frame.
void window_hp(int top, int left, int bottom, int right, GrColor colour);
void _moveto(int x, int y);
void _lineto(int x, int y);
// A rule in the text colour through the middle of a screen row, from the
// middle of its first cell to the middle of its last: it meets the sides of
// a frame over the whole window.
void affich_rule(int row);
void _display_cursor(int row, int col);
void _clean_cursor();

// What the screen shows: its cells (characters and colours) and its pixels,
// for a dialog to draw again what it covered.
struct screen_image {
    int rows = 0, cols = 0;         // cells
    int cell_w = 0, cell_h = 0;     // pixels of a cell
    int width = 0, height = 0;      // pixels
    std::vector<unsigned char> text, fg, bg; // rows x cols
    std::vector<unsigned char> pix;          // height x width palette indices
};
// Keeps the screen as it is now.
void save_screen(screen_image &image);
// Draws the saved screen again, the cells that the present grid has: the
// same pixels when the cells have kept their size, otherwise the characters
// and the frames and rules through the middles of the new cells.
void restore_screen(const screen_image &image);

// ---- options.cpp: window options dialog ----

// Rows, columns, font family and cell size, each tried at once; saved to
// qor.sys, or the values of the start given back on Escape. title: window title.
void choice_option_window(const char *title);
// Cell size menu of the current family; sets _gr_size_y and _gr_size_x.
void choice_size_font();
// Writes the five settings to dir_DATA + "qor.sys"; fatal if that fails.
void save_config_qor();

// ---- dialog.cpp: menus, messages and confirmations ----

// Text at a row and column of the current text window, in one colour (a
// number of the 16-colour palette).
void out_at(int row, int col, int colour, const char *text);
inline void out_at(int row, int col, int colour, const std::string &text)
{
    out_at(row, col, colour, text.c_str());
}
// The key bar of a confirmation at a row and column of the current text
// window, in light cyan; then waits for Enter (true) or Escape (false), any
// other key ignored.
bool enter_or_escape(int row, int col, const char *bar);
// The text in lines of at most width characters, broken at blanks (a word
// longer than a line cut) and at line feeds.
std::vector<std::string> wrap_text(const std::string &text, int width);
// Warning box at a screen row (red); waits for any key. A message wider than
// the screen is wrapped onto more lines.
void affich_avert(const char *message, int row);
// The same box for news that is not a warning (cyan frame, white text).
void affich_message(const std::string &message, int row);
// A Yes/No question of one or more wrapped lines, in a red box from screen
// row row, starting on No: 0 Yes, 1 No, -1 Escape.
int confirme_lines(const std::string &question, int row);
// Vertical menu; returns the chosen index or -1 for Escape.
int _choice_option(int row, int initial, int count, const char *items, int width);
void _color_case_option(const char *items, int width, int index, int highlighted);
// Up, Down (wrapping), PgUp, PgDn (five such steps): moves *current over a
// list painted with _color_case_option and repaints the two items; false for
// any other key.
bool move_case_option(const char *items, int width, int count, int *current, int key);
// Yes/No question starting on No: 0 Yes, 1 No, -1 Escape.
int confirme(const char *question, int row);
void color_case_confirme(int which, int highlighted, int column);
// Ends the program with status 0 on Yes; returns otherwise.
void confirme_fin_prog(int row);
// 0 when the file does not exist or the user confirms, -1 on cancel and
// for a folder (a warning says so).
int confirme_ecrase_file(const char *path, int row);

// ---- field.cpp: input fields; each returns the key that ended it ----

// Edits text in place (storage of max_length + 1, or the text's own size).
int input_texte(char *text, int max_length, int row, int col);
// Number fields: *value is written only with an entry within the bounds.
int input_int(int *value, int min, int max, int row, int col);
int input_float(float *value, float min, float max, int row, int col);
// Check the numeric field's entry: 0 (value stored) or -1.
int verif_int(int *value, int min, int max);
int verif_float(float *value, float min, float max);

// ---- filename.cpp: file name entry ----

// 0 when a name has been accepted, -1 on Escape. name's storage holds 15
// characters (or the name given, if longer), a dot, the extension and a
// terminator.
int saisir_nom_fichier(const char *prompt, char *name, const char *extension,
                       const char *directory, const char *mode, int row);

// ---- help.cpp: help viewer ----

extern int nb_aide;      // lines of the help file, set by _aide
extern int nb_line_page; // lines per page, set by _aide
extern int nb_page_aide; // pages, set by _aide

// Pages through dir_NARVEXE + name + ".HLP" in a panel of at most those rows.
void _aide(const char *name, int top, int left, int bottom, int right);
// The same, opened at the page that holds the first line beginning (after
// its blanks) with heading; the first page when no line does.
void _aide_at(const char *name, const char *heading, int top, int left, int bottom, int right);
// Draws one page (from 0); returns 27 (Escape), 321 (F7 or PgUp) or 322 (F8
// or PgDn).
int _affich_page_aide(const char *name, int page);

// ---- launch.cpp: launcher of the suite's other programs ----

// Menu of count program names (slots of 9 characters): those found in
// dir_NARVEXE first, then the others marked "(not installed)"; Enter
// replaces the process by dir_NARVEXE + name. Returns on Escape or when the
// start fails, after a warning that says why (a folder, not executable, no
// interpreter line).
void choice_autre_exe(int row, const char *names, int count);

// ---- chooser.cpp: the grid of file names of both programs' choosers ----

// One chooser's grid: the regular files (and links to them) of a folder that
// match some patterns, page by page, in columns of 21 characters from screen
// row top to _nb_line - 2 and from column 3 to _nb_col - 2; names run down
// the columns. The program sets the first five fields; init_grid computes
// the rest.
struct file_grid {
    std::string dir;             // directory prefix, "" for the current folder
    std::string patterns;        // space-separated patterns
    int top = 7;                 // first screen row of the grid
    const char *bandeau[4] = {}; // key bars: one page, first, middle, last of several
    const char *memory_message = "Insufficient available memory"; // no room for a page
    int memory_row = 9;          // its warning row
    std::string empty_hint;      // with no file: where the chooser looks, what to put there
    int nbline = 0;              // grid rows R
    int max_file = 0;            // names per page
    int nb_file = 0;             // names counted by init_grid
    int listed = 0;              // names found by the last page read
    int nb_page = 0, no_page = 0;
    int nb_affiche = 0;                // names on the current page
    std::vector<std::string> filename; // the names of the current page, whole
    int ic = 0;                        // cursor, index within the page
    int icold = 0;                     // where the cursor was last drawn
};

// Geometry from the current screen size, count, page 0 read; the cursor is
// kept, or put on the page's last name when it lies beyond it. With no file:
// the warning "There is no file for this program" with the grid's
// empty_hint below it (and on standard error), then exit status 1.
void init_grid(file_grid &g);
// The same after a change of the screen's size, keeping the highlighted name
// (its page and place in the new grid).
void relayout_grid(file_grid &g);
// Reads page no_page into filename (no file any more: the same warning and exit).
void read_page_grid(file_grid &g);
// Puts the cursor on the name (whole, as listed), on its page; false, and
// the grid as it was, when no file has that name any more.
bool seek_name_grid(file_grid &g, const std::string &name);
// The clock, then the grid cleared and drawn with the name at cursor highlighted.
void affich_all_case_grid(const file_grid &g, int cursor);
// One name of the grid, in yellow (on) or light grey.
void color_case_grid(const file_grid &g, int i, bool on);
// The key bar of the current page, row _nb_line - 1.
void affich_bandeau_grid(const file_grid &g);
// The clock, row _nb_line - 1 from column _nb_col - 20: "Thu Oct 20 14:07:09".
void affich_time();
// Up, Down, PgUp, PgDn, Left, Right, Home (the page's first name) and End
// (its last) move the cursor (1); F7 and F8 change the
// page and redraw the key bar and the grid (2; 1 when there is no such page);
// 0 for any other key.
int move_grid(file_grid &g, int key);
// One pass of a chooser's loop: the cursor's old name plain, the clock, the
// cursor's name highlighted, one key read; a key that move_grid takes gives 0,
// any other key is returned for the caller to act on, KEY_NEWSIZE included
// (open_window, relayout_grid, then the whole screen drawn again).
int read_key_grid(file_grid &g);

} // namespace narv

#endif
