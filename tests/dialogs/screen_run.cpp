// screen_run.cpp: the dialog driver's runs and its screen dumps.
#include "screen_run.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace dialogs {

// A position outside the screen gives an empty string instead of an exception, so a wrong
// expectation shows up as a plain mismatch. Positions count from 1: at(8, 12, 36) reads text[7]
// from offset 11, and substr cuts a length that goes past the end.
std::string Dump::at(int r, int c, int length) const
{
    if (r < 1 || r > static_cast<int>(text.size()) || c < 1)
        return "";
    const std::string &line = text[static_cast<size_t>(r - 1)];
    if (static_cast<size_t>(c - 1) >= line.size())
        return "";
    return line.substr(static_cast<size_t>(c - 1), static_cast<size_t>(length));
}

// The limit is the size of fg itself, not of text: load_dump accepts a dump whose fg block is
// short, and its lacking rows then read as empty.
std::string Dump::fg_at(int r, int c, int length) const
{
    if (r < 1 || r > static_cast<int>(fg.size()) || c < 1)
        return "";
    const std::string &line = fg[static_cast<size_t>(r - 1)];
    if (static_cast<size_t>(c - 1) >= line.size())
        return "";
    return line.substr(static_cast<size_t>(c - 1), static_cast<size_t>(length));
}

// Dots and blanks inside the row stay, but a full stop that ends the row's own text is cut along
// with the background. A row of background alone gives an empty string.
std::string Dump::row(int r) const
{
    std::string line = at(r, 1);
    size_t end = line.find_last_not_of(". ");
    return end == std::string::npos ? "" : line.substr(0, end + 1);
}

std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "rows " << r.top << "-" << r.bottom << " cols " << r.left << "-" << r.right;
}

// A dot drawn by a dialog looks like background and does not count. The loops index text directly,
// so its lines must be d.cols characters wide.
Rect touched(const Dump &d)
{
    // The box starts inside out, so the first cell found sets all four sides. If none is found,
    // bottom is still 0, which no real row can be, and the result is the zero Rect that tests
    // compare with.
    Rect r{1000, 1000, 0, 0};
    for (int i = 0; i < d.rows; i++)
        for (int j = 0; j < d.cols; j++)
            if (d.text[static_cast<size_t>(i)][static_cast<size_t>(j)] != '.') {
                r.top = std::min(r.top, i + 1);
                r.bottom = std::max(r.bottom, i + 1);
                r.left = std::min(r.left, j + 1);
                r.right = std::max(r.right, j + 1);
            }
    return r.bottom == 0 ? Rect{} : r;
}

// The character is tested first: at() gives an empty string for a cell outside the screen, which
// ends the search before bg is indexed.
bool blank(const Dump &d, const Rect &r)
{
    for (int i = r.top; i <= r.bottom; i++)
        for (int j = r.left; j <= r.right; j++)
            if (d.at(i, j, 1) != " " || d.bg[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] != '0')
                return false;
    return true;
}

// A blank cell can carry the yellow attribute without showing it, so it is passed over. The result
// is a screen row, not an item number: tests whose first item is on row 9 add 9 to the index.
int yellow_row(const Dump &d, int col)
{
    for (int i = 1; i <= d.rows; i++)
        if (d.fg_at(i, col, 1) == "e" && d.at(i, col, 1) != " ")
            return i;
    return 0;
}

// Rows are searched one at a time, so a sentence that wraps onto the next row is not found as a
// whole.
bool Session::shows(const std::string &s) const
{
    for (const Dump &d : dumps)
        for (const std::string &line : d.text)
            if (line.find(s) != std::string::npos)
                return true;
    return false;
}

int image_pixel(const Session &s, int n, int x, int y)
{
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.bmp", n);
    std::string path = s.dump_dir + name;
    if (!testsupport::exists(path))
        return -1;
    std::string bmp = testsupport::read_file(path);
    // Reads four bytes, lowest first. The casts to unsigned char keep bytes above 127 from being
    // sign-extended, and the top byte is widened before its shift so that it cannot overflow an
    // int.
    auto u32 = [&](size_t at) {
        return static_cast<long>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                 static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                 static_cast<unsigned long>(static_cast<unsigned char>(bmp[at + 3])) << 24);
    };
    // An 8-bit indexed image, rows stored bottom up.
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0 || bmp[28] != 8)
        return -1;
    // These are the BMP header's fields for the start of the pixels, the width and the height. The
    // size check above has to come first, as it makes these reads stay inside the string.
    long offset = u32(10), width = u32(18), height = u32(22);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    // BMP rows are padded to a multiple of four bytes: a width of 642 gives 645 / 4 = 161, so 644
    // bytes.
    long stride = (width + 3) / 4 * 4;
    // Row y = 0 is the last one stored, hence height - 1 - y.
    size_t at = static_cast<size_t>(offset + (height - 1 - y) * stride + x);
    // The cast keeps palette indexes above 127 positive, so that -1 can only mean no pixel.
    return at < bmp.size() ? static_cast<unsigned char>(bmp[at]) : -1;
}

// The "cells" line has to come before the text, fg and bg blocks, because its row count tells how
// many lines each block takes.
Dump load_dump(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("no dump " + path);
    Dump d;
    std::string line, word;
    std::vector<std::string> *block = nullptr;
    while (std::getline(in, line)) {
        // Until the block is full its lines are taken as they are, so a screen row that happens to
        // begin with "title" or "fg" is not read as a keyword.
        if (block && static_cast<int>(block->size()) < d.rows) {
            block->push_back(line);
            continue;
        }
        std::istringstream words(line);
        words >> word;
        if (word == "title") {
            // The title is cut from the raw line, after the six characters of "title ", so blanks
            // inside it survive.
            d.title = line.size() > 6 ? line.substr(6) : "";
        } else if (word == "cells") {
            // The variable x swallows the separators and font the word between the pairs: "cells
            // 80x34 font 8x14" gives 80 columns, 34 rows and a cell 8 wide and 14 high.
            char x;
            std::string font;
            words >> d.cols >> x >> d.rows >> font >> d.font_w >> x >> d.font_h;
        } else if (word == "cursor") {
            // Read as a word first, since it is either "none", which leaves the position at 0, 0,
            // or the row number.
            std::string first;
            words >> first;
            if (first != "none") {
                d.cursor_row = std::stoi(first);
                words >> d.cursor_col;
            }
        } else if (word == "text") {
            block = &d.text;
        } else if (word == "fg") {
            block = &d.fg;
        } else if (word == "bg") {
            block = &d.bg;
        }
    }
    if (static_cast<int>(d.text.size()) != d.rows || static_cast<int>(d.bg.size()) != d.rows)
        throw std::runtime_error("short dump " + path);
    return d;
}

std::vector<Dump> load_dumps(const std::string &dir)
{
    std::vector<Dump> dumps;
    for (int n = 1;; n++) {
        char file[16];
        std::snprintf(file, sizeof file, "/%04d.txt", n);
        if (!testsupport::exists(dir + file))
            return dumps;
        dumps.push_back(load_dump(dir + file));
    }
}

// dir is declared before env in the class and so is constructed first; swapping the two members
// would use dir.path before it exists.
Tree::Tree() : env(testsupport::make_narv_tree(dir.path)) {}

Session run_screens(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                    const std::string &cwd, const std::string &keys, const std::string &dump_dir, long fsize_limit)
{
    // The settings go into a copy, so a Tree's env stays as it was and can serve further runs.
    std::map<std::string, std::string> e = env;
    e["GRX_DRIVER"] = "memory";
    e["GRX_KEYS"] = keys;
    if (dump_dir.empty()) {
        e["GRX_DUMP"] = "\x01unset";
    } else {
        testsupport::make_dirs(dump_dir);
        e["GRX_DUMP"] = dump_dir;
    }
    Session s;
    s.run = testsupport::run(argv[0], argv, e, cwd, "", 60, fsize_limit);
    s.dump_dir = dump_dir;
    if (!dump_dir.empty())
        s.dumps = load_dumps(dump_dir);
    return s;
}

// The counter is shared by the whole process and does not restart for another dir. A new folder
// for each run matters because load_dumps reads on until a number is missing and would take in
// leftovers of a longer run.
std::string next_dump_dir(const std::string &dir)
{
    static int runs = 0;
    return dir + "/dumps" + std::to_string(++runs);
}

// Throws when dumps were asked for and none came, so that callers may use last() and dumps[0]
// unchecked. The message carries the program's stderr, which the lost Session would have held.
Session Tree::run(const std::vector<std::string> &args, const std::string &keys, bool with_dumps, long fsize_limit)
{
    std::vector<std::string> argv{testsupport::bin("dialog_driver")};
    argv.insert(argv.end(), args.begin(), args.end());
    Session s = run_screens(argv, env, dir.path, keys, with_dumps ? next_dump_dir(dir.path) : "", fsize_limit);
    if (with_dumps && s.dumps.empty())
        throw std::runtime_error("no dump written; stderr: " + s.run.err);
    return s;
}

// Repeated lines are kept, so a doubled entry shows in a comparison, while the order of the lines
// does not matter.
std::multiset<std::string> lines_with(const std::string &text, const std::string &prefix)
{
    std::multiset<std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.insert(line);
    return found;
}

} // namespace dialogs
