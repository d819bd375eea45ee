// keys.cpp: the memory driver's keyboard and screen dumps.
//
// GRX_KEYS holds key tokens separated by white space, or @FILE to read them
// from a file. A token is a key name (table below), #N for the raw code N, a
// single printable character for itself, or "text" for each character of text
// in turn (the quotes may enclose blanks). Resize=COLSxROWS makes the memory
// screen act as a terminal of that size that was just resized: from then on
// its grid follows that size, and the next read that takes a resize (or the
// first such read after it) gives GRX_KEY_RESIZE. When the keys run out the key read
// says "no more keys" on standard error and ends the process with status 3.
//
// GRX_DUMP=DIR: before every key read, DIR/NNNN.txt (0001, 0002, ...) gets
//   title <window title>
//   cells <columns>x<rows> font <width>x<height>
//   cursor <row> <col>      (1-based screen cell of the shown cursor) or: cursor none
//   text                    then one line per row, one character per cell
//   fg                      then one line per row, one hex digit per cell
//   bg                      the same for the background
// and with GRX_DUMP_IMAGES=1 also DIR/NNNN.bmp, the shown screen as an image.
#include "grx_private.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace grx {

struct KeyName {
    const char *name;
    int code;
};

static const KeyName key_names[] = {
    {"Enter", 13},   {"Esc", 27},     {"BS", 8},       {"Tab", 9},      {"S-Tab", 271},
    {"Del", 127},    {"KP-Del", 339}, {"Ins", 338},    {"Home", 327},   {"End", 335},
    {"Up", 328},     {"Down", 336},   {"Left", 331},   {"Right", 333},  {"PgUp", 329},
    {"PgDn", 337},   {"Space", 32},   {"F1", 315},     {"F2", 316},     {"F3", 317},
    {"F4", 318},     {"F5", 319},     {"F6", 320},     {"F7", 321},     {"F8", 322},
    {"F9", 323},     {"F10", 324},    {"S-F1", 340},   {"S-F2", 341},   {"S-F3", 342},
    {"S-F4", 343},   {"S-F5", 344},   {"S-F6", 345},   {"S-F7", 346},   {"S-F8", 347},
    {"S-F9", 348},   {"S-F10", 349},
};

static bool read_text_file(const std::string &path, std::string *text)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text->append(buf, n);
    std::fclose(f);
    return true;
}

} // namespace grx

using namespace grx;

bool grx_parse_keys(const std::string &text, std::vector<int> *codes, std::string *error)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        if (text[i] == '"' && i + 1 < n) {
            size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                *error = "unterminated quoted text: " + text.substr(start);
                return false;
            }
            if (close + 1 < n && !std::isspace(static_cast<unsigned char>(text[close + 1]))) {
                size_t end = close + 1;
                while (end < n && !std::isspace(static_cast<unsigned char>(text[end])))
                    ++end;
                *error = "unknown key: " + text.substr(start, end - start);
                return false;
            }
            for (size_t k = i + 1; k < close; ++k)
                codes->push_back(static_cast<unsigned char>(text[k]));
            i = close + 1;
            continue;
        }
        while (i < n && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::string token = text.substr(start, i - start);
        if (token.size() == 1) {
            unsigned char c = static_cast<unsigned char>(token[0]);
            if (c < 32 || c > 126) {
                *error = "unknown key: " + token;
                return false;
            }
            codes->push_back(c);
            continue;
        }
        if (token.compare(0, 7, "Resize=") == 0) {
            int cols = 0, rows = 0;
            char rest = 0;
            if (std::sscanf(token.c_str() + 7, "%dx%d%c", &cols, &rows, &rest) != 2 || cols < 1 || rows < 1 ||
                cols > 1000 || rows > 1000) {
                *error = "bad terminal size: " + token;
                return false;
            }
            // Three codes: the resize, then the size.
            codes->push_back(GRX_KEY_RESIZE);
            codes->push_back(cols);
            codes->push_back(rows);
            continue;
        }
        if (token[0] == '#') {
            char *end = nullptr;
            errno = 0;
            long v = std::strtol(token.c_str() + 1, &end, 10);
            if (*end || end == token.c_str() + 1 || errno || v < 0 || v > 65535) {
                *error = "bad key code: " + token;
                return false;
            }
            codes->push_back(static_cast<int>(v));
            continue;
        }
        bool found = false;
        for (const KeyName &k : key_names)
            if (token == k.name) {
                codes->push_back(k.code);
                found = true;
                break;
            }
        if (!found) {
            *error = "unknown key: " + token;
            return false;
        }
    }
    return true;
}

namespace grx {

static std::vector<int> keys;
static size_t next_key;
static bool keys_read;
static int dump_number;
static bool has_grid, resize_pending;
static int grid_cols, grid_rows;

// The keys of GRX_KEYS (or of its @FILE); a bad token ends the process with status 2.
static void load_keys()
{
    keys_read = true;
    const char *env = std::getenv("GRX_KEYS");
    if (!env)
        return;
    std::string text = env;
    if (!text.empty() && text[0] == '@') {
        std::string path = text.substr(1);
        text.clear();
        if (!read_text_file(path, &text)) {
            std::fprintf(stderr, "GRX_KEYS: cannot read %s\n", grx_shown_text(path).c_str());
            std::exit(2);
        }
    }
    std::string error;
    if (!grx_parse_keys(text, &keys, &error)) {
        std::fprintf(stderr, "GRX_KEYS: %s\n", grx_shown_text(error).c_str());
        std::exit(2);
    }
}

static void put_u32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xff);
}

bool write_bmp(const std::string &path)
{
    draw_all_cells();
    const int w = screen.width, h = screen.height;
    const int row = (w + 3) & ~3;
    const uint32_t header = 14 + 40 + 256 * 4;
    std::string out;
    out += "BM";
    put_u32(out, header + static_cast<uint32_t>(row) * h);
    put_u32(out, 0);
    put_u32(out, header);
    put_u32(out, 40);
    put_u32(out, static_cast<uint32_t>(w));
    put_u32(out, static_cast<uint32_t>(h));
    out += '\1';
    out += '\0';
    out += '\x08';
    out += '\0';
    put_u32(out, 0);
    put_u32(out, static_cast<uint32_t>(row) * h);
    put_u32(out, 2835);
    put_u32(out, 2835);
    put_u32(out, 256);
    put_u32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const uint8_t *rgb = ega_rgb[i & 15];
        out += static_cast<char>(rgb[2]);
        out += static_cast<char>(rgb[1]);
        out += static_cast<char>(rgb[0]);
        out += '\0';
    }
    std::string line(static_cast<size_t>(row), '\0');
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            line[x] = static_cast<char>(grx_shown_pixel(x, y));
        out += line;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// The dump files of one key read, when GRX_DUMP names a folder.
static void write_dump()
{
    const char *dir = std::getenv("GRX_DUMP");
    if (!dir || !*dir)
        return;
    ::mkdir(dir, 0777);
    char name[32];
    std::snprintf(name, sizeof name, "/%04d", ++dump_number);
    std::string base = std::string(dir) + name;
    FILE *f = std::fopen((base + ".txt").c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "GRX_DUMP: cannot write %s.txt\n", grx_shown_text(base).c_str());
        std::exit(2);
    }
    std::string text = grx_dump_text();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "GRX_DUMP: cannot write %s.txt\n", grx_shown_text(base).c_str());
        std::exit(2);
    }
    const char *images = std::getenv("GRX_DUMP_IMAGES");
    if (images && std::strcmp(images, "1") == 0 && screen.width > 0 && !write_bmp(base + ".bmp")) {
        std::fprintf(stderr, "GRX_DUMP: cannot write %s.bmp\n", grx_shown_text(base).c_str());
        std::exit(2);
    }
}

} // namespace grx

void grx_queue_keys(const std::vector<int> &codes)
{
    if (!keys_read)
        load_keys();
    keys.insert(keys.end(), codes.begin(), codes.end());
}

namespace grx {

int memory_read_key(bool resize)
{
    if (!keys_read)
        load_keys();
    write_dump();
    screen.dirty_x2 = 0;
    for (;;) {
        if (resize && resize_pending) {
            resize_pending = false;
            return GRX_KEY_RESIZE;
        }
        if (next_key >= keys.size()) {
            std::fflush(stdout);
            std::fputs("no more keys\n", stderr);
            std::exit(3);
        }
        int code = keys[next_key++];
        if (code != GRX_KEY_RESIZE || next_key + 2 > keys.size())
            return code;
        grid_cols = keys[next_key];
        grid_rows = keys[next_key + 1];
        next_key += 2;
        has_grid = true;
        resize_pending = true;
    }
}

bool memory_grid_size(int *cols, int *rows)
{
    if (!keys_read)
        load_keys();
    if (!has_grid)
        return false;
    *cols = grid_cols;
    *rows = grid_rows;
    return true;
}

} // namespace grx
