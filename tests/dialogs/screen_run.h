// screen_run.h: running a program (dialog_driver, a test driver or one of the
// programs) through the memory driver and reading its screen dumps.
#ifndef TESTS_DIALOGS_SCREEN_RUN_H
#define TESTS_DIALOGS_SCREEN_RUN_H

#include "proc.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dialogs {

// One screen dump; rows and columns are 1-based.
struct Dump {
    std::string title;
    int cols = 0, rows = 0, font_w = 0, font_h = 0;
    int cursor_row = 0, cursor_col = 0; // 0, 0: no cursor shown
    std::vector<std::string> text, fg, bg;

    // The characters of row from col on, length of them (up to the row's end).
    std::string at(int row, int col, int length = 1000) const;
    // Foreground colours (hex digits) of the same cells.
    std::string fg_at(int row, int col, int length = 1000) const;
    // The row without its trailing dots (the driver's background) and blanks.
    std::string row(int row) const;
};

// A rectangle of screen cells, 1-based and inclusive.
struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Rect &o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};
std::ostream &operator<<(std::ostream &os, const Rect &r);

// Bounding box of the cells that no longer hold the driver's grey dot.
Rect touched(const Dump &d);
// True when every cell of r is a blank on black.
bool blank(const Dump &d, const Rect &r);
// Row of the first cell in yellow (a highlighted item) at column col, or 0.
int yellow_row(const Dump &d, int col);

struct Session {
    testsupport::RunResult run;
    std::vector<Dump> dumps; // one per key read, the last after the dialog
    std::string dump_dir;
    const Dump &last() const { return dumps.back(); }
    // True when some dump shows text on some row.
    bool shows(const std::string &text) const;
};

// Runs argv (argv[0] the program's path) in folder cwd through the memory
// driver, with env and the key tokens of keys; fsize_limit as in
// testsupport::run. Its dumps go into dump_dir (made here) and are read back;
// with an empty dump_dir none are written.
Session run_screens(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                    const std::string &cwd, const std::string &keys, const std::string &dump_dir,
                    long fsize_limit = -1);
// A folder under dir for the dumps of one more run: dumps1, dumps2 ...
std::string next_dump_dir(const std::string &dir);

// Palette index of pixel (x, y) of the image of dump n (from 1), written
// when GRX_DUMP_IMAGES is set; -1 when there is no such image or pixel.
int image_pixel(const Session &s, int n, int x, int y);

// A data tree (narvexe/, narv/data/, seq/) in a scratch folder, and runs of
// the driver in it.
struct Tree {
    testsupport::TempDir dir;
    std::map<std::string, std::string> env;
    Tree();
    std::string narvexe() const { return dir.path + "/narvexe/"; }
    std::string data() const { return dir.path + "/narv/data/"; }
    // Runs dialog_driver with args and the key tokens of keys; dumps unless
    // with_dumps is false. fsize_limit as in testsupport::run.
    Session run(const std::vector<std::string> &args, const std::string &keys, bool with_dumps = true,
                long fsize_limit = -1);
};

Dump load_dump(const std::string &path);
// The dumps 0001.txt, 0002.txt ... of a folder, in order, up to the first missing one.
std::vector<Dump> load_dumps(const std::string &dir);

// The lines of a record (the launcher's stand-in writes one) that start with prefix.
std::multiset<std::string> lines_with(const std::string &text, const std::string &prefix);

} // namespace dialogs

#endif
