// font.cpp: bitmap fonts. The PC fonts come from the system's console fonts
// (PSF1/PSF2, usually gzip-compressed, in /usr/share/consolefonts or the folder
// named by GRX_FONTDIR); GRX .fnt files are read by GrLoadFont. Every font is
// kept as a fixed cell of bytes (1 = ink), which makes drawing a plain copy.
// Above 127 the console fonts do not follow the PC character set exactly;
// Uni2-VGA* is the closest (byte 224 is alpha there).
#include "grx_private.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

GrFont GrFont_PC6x8, GrFont_PC8x8, GrFont_PC8x14, GrFont_PC8x16;

namespace grx {

static std::string font_dir()
{
    const char *d = std::getenv("GRX_FONTDIR");
    std::string dir = d && *d ? d : "/usr/share/consolefonts";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// A font file opened for gzip reading, only when it is a regular file: the
// open does not wait (a FIFO without a writer would hold it for ever) and a
// device is never read. Null otherwise.
static gzFile gz_open_regular(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    gzFile f = gzdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return f;
}

// The whole file, uncompressed if it is gzip (zlib reads plain files as they are).
static bool read_gz(const std::string &path, std::string *data, size_t limit = 4 << 20)
{
    gzFile f = gz_open_regular(path);
    if (!f)
        return false;
    char buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) {
        data->append(buf, n);
        if (data->size() > limit)
            break;
    }
    gzclose(f);
    return n >= 0;
}

static uint32_t u32(const std::string &d, size_t at)
{
    return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
           static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

static unsigned u16(const std::string &d, size_t at)
{
    return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
}

// Glyphs of rows of (w + 7) / 8 bytes, high bit leftmost, into bytes per pixel.
static void unpack(const std::string &d, size_t at, int w, int h, unsigned char *out)
{
    int pitch = (w + 7) / 8;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            out[r * w + c] = (static_cast<uint8_t>(d[at + r * pitch + c / 8]) >> (7 - c % 8)) & 1;
}

// Reads the size of a PSF font from its header; false if it is not one.
static bool psf_header(const std::string &d, int *w, int *h, int *count, size_t *offset, int *glyph_bytes)
{
    if (d.size() >= 4 && static_cast<uint8_t>(d[0]) == 0x36 && static_cast<uint8_t>(d[1]) == 0x04) {
        *w = 8;
        *h = static_cast<uint8_t>(d[3]);
        *count = (d[2] & 1) ? 512 : 256;
        *offset = 4;
        *glyph_bytes = *h;
    } else if (d.size() >= 32 && u32(d, 0) == 0x864ab572u) {
        uint32_t hsize = u32(d, 8), n = u32(d, 16), bytes = u32(d, 20), hh = u32(d, 24), ww = u32(d, 28);
        if (ww == 0 || ww > 64 || hh == 0 || hh > 64 || bytes != hh * ((ww + 7) / 8) || n == 0 ||
            n > 65536 || hsize < 32 || hsize > 4096)
            return false;
        *w = static_cast<int>(ww);
        *h = static_cast<int>(hh);
        *count = static_cast<int>(n);
        *offset = hsize;
        *glyph_bytes = static_cast<int>(bytes);
    } else {
        return false;
    }
    return *h > 0;
}

// A PSF font of the given path into font (byte b is glyph b); false if unreadable.
static bool load_psf(const std::string &path, GrFont *font)
{
    std::string d;
    if (!read_gz(path, &d))
        return false;
    int w, h, count, glyph_bytes;
    size_t offset;
    if (!psf_header(d, &w, &h, &count, &offset, &glyph_bytes))
        return false;
    int n = std::min(count, 256);
    if (offset + static_cast<size_t>(n) * glyph_bytes > d.size())
        return false;
    font->width = w;
    font->height = h;
    font->minchar = 0;
    font->numchars = n;
    font->bits.assign(static_cast<size_t>(n) * w * h, 0);
    for (int i = 0; i < n; ++i)
        unpack(d, offset + static_cast<size_t>(i) * glyph_bytes, w, h, &font->bits[static_cast<size_t>(i) * w * h]);
    return true;
}

// Every printable glyph a hollow box: text stays placed and countable when no
// font can be read at all.
static void box_font(GrFont *font, int w, int h)
{
    font->width = w;
    font->height = h;
    font->minchar = 0;
    font->numchars = 256;
    font->bits.assign(static_cast<size_t>(256) * w * h, 0);
    for (int ch = 33; ch < 127; ++ch) {
        unsigned char *g = &font->bits[static_cast<size_t>(ch) * w * h];
        int x1 = 1, y1 = 1, x2 = std::max(1, w - 2), y2 = std::max(1, h - 2);
        for (int y = y1; y <= y2 && y < h; ++y)
            for (int x = x1; x <= x2 && x < w; ++x)
                if (y == y1 || y == y2 || x == x1 || x == x2)
                    g[y * w + x] = 1;
    }
}

struct FontFile {
    std::string name;
    int w, h;
};

// The console fonts of the font folder with their sizes (read once).
static const std::vector<FontFile> &system_fonts()
{
    static std::vector<FontFile> list;
    static bool scanned;
    if (scanned)
        return list;
    scanned = true;
    std::string dir = font_dir();
    DIR *dp = opendir(dir.c_str());
    if (!dp)
        return list;
    while (struct dirent *e = readdir(dp)) {
        std::string name = e->d_name;
        if (name.find(".psf") == std::string::npos)
            continue;
        gzFile f = gz_open_regular(dir + name);
        if (!f)
            continue;
        char head[32];
        int got = gzread(f, head, sizeof head);
        gzclose(f);
        if (got < 4)
            continue;
        std::string d(head, got);
        int w, h, count, bytes;
        size_t offset;
        if (psf_header(d, &w, &h, &count, &offset, &bytes))
            list.push_back({name, w, h});
    }
    closedir(dp);
    std::sort(list.begin(), list.end(), [](const FontFile &a, const FontFile &b) { return a.name < b.name; });
    return list;
}

// Preference among fonts of one size: the VGA shapes first (closest to the PC set).
static int family_rank(const std::string &name)
{
    if (name.compare(0, 8, "Uni2-VGA") == 0)
        return 0;
    if (name.compare(0, 5, "Uni2-") == 0)
        return 1;
    if (name.compare(0, 6, "spleen") == 0)
        return 2;
    if (name.compare(0, 6, "Lat15-") == 0)
        return 3;
    return 4;
}

// The loaded system font that fits w x h best (largest height, then width), or false.
static bool load_fitting(int w, int h, GrFont *font)
{
    std::vector<const FontFile *> fit;
    for (const FontFile &f : system_fonts())
        if (f.w <= w && f.h <= h)
            fit.push_back(&f);
    std::stable_sort(fit.begin(), fit.end(), [](const FontFile *a, const FontFile *b) {
        if (a->h != b->h)
            return a->h > b->h;
        if (a->w != b->w)
            return a->w > b->w;
        return family_rank(a->name) < family_rank(b->name);
    });
    std::string dir = font_dir();
    for (const FontFile *f : fit)
        if (load_psf(dir + f->name, font))
            return true;
    return false;
}

// Puts font into a w x h cell in place.
static void fit_cell(GrFont *font, int w, int h)
{
    if (font->width == w && font->height == h)
        return;
    GrFont *cell = grx_cell_font(font, w, h);
    font->width = cell->width;
    font->height = cell->height;
    font->minchar = cell->minchar;
    font->numchars = cell->numchars;
    font->bits.swap(cell->bits);
    delete cell;
}

void load_builtin(GrFont *font)
{
    int which = font->builtin;
    font->builtin = 0;
    static const struct {
        const char *file;
        int w, h;
    } pc[] = {
        {"spleen-5x8.psfu.gz", 6, 8},  // a real narrow font, glyphs 4 columns wide
        {"Uni2-VGA8.psf.gz", 8, 8},
        {"Uni2-VGA14.psf.gz", 8, 14},
        {"Uni2-VGA16.psf.gz", 8, 16},
    };
    if (which < 1 || which > 4)
        return;
    const auto &want = pc[which - 1];
    if (!load_psf(font_dir() + want.file, font) && !load_fitting(want.w, want.h, font))
        box_font(font, want.w, want.h);
    fit_cell(font, want.w, want.h);
}

// The PC fonts know which file they come from before they are first used.
static struct BuiltinSetup {
    BuiltinSetup()
    {
        GrFont *all[] = {&GrFont_PC6x8, &GrFont_PC8x8, &GrFont_PC8x14, &GrFont_PC8x16};
        const int size[4][2] = {{6, 8}, {8, 8}, {8, 14}, {8, 16}};
        for (int i = 0; i < 4; ++i) {
            all[i]->builtin = i + 1;
            all[i]->width = size[i][0];
            all[i]->height = size[i][1];
        }
    }
} builtin_setup;

// A GRX font file: a 56-byte header, a width table for proportional fonts,
// then the glyphs in order. False if the data is not a sound font.
static bool parse_fnt(const std::string &d, GrFont *font)
{
    if (d.size() < 56 || u32(d, 0) != 0x19590214u)
        return false;
    uint32_t bmpsize = u32(d, 4);
    int width = u16(d, 8), height = u16(d, 10), minchar = u16(d, 12), maxchar = u16(d, 14);
    bool fixed = u16(d, 16) != 0;
    if (height < 1 || height > 128 || maxchar < minchar || maxchar > 255 || width > 128)
        return false;
    int n = maxchar - minchar + 1;
    std::vector<int> widths(n, width);
    size_t at = 56;
    if (!fixed) {
        if (d.size() < at + 2 * static_cast<size_t>(n))
            return false;
        for (int i = 0; i < n; ++i)
            widths[i] = u16(d, at + 2 * i);
        at += 2 * static_cast<size_t>(n);
    }
    int cell = 0;
    size_t total = 0;
    for (int wi : widths) {
        if (wi > 128)
            return false;
        cell = std::max(cell, wi);
        total += static_cast<size_t>((wi + 7) / 8) * height;
    }
    if (cell < 1 || total > bmpsize || d.size() < at + total)
        return false;
    font->width = fixed ? width : cell;
    font->height = height;
    font->minchar = minchar;
    font->numchars = n;
    font->bits.assign(static_cast<size_t>(n) * font->width * height, 0);
    std::vector<unsigned char> glyph;
    for (int i = 0; i < n; ++i) {
        if (widths[i] == 0)
            continue; // a glyph of no width: blank, and no bitmap bytes
        glyph.assign(static_cast<size_t>(widths[i]) * height, 0);
        unpack(d, at, widths[i], height, glyph.data());
        at += static_cast<size_t>((widths[i] + 7) / 8) * height;
        unsigned char *out = &font->bits[static_cast<size_t>(i) * font->width * height];
        for (int r = 0; r < height; ++r)
            std::memcpy(out + r * font->width, glyph.data() + static_cast<size_t>(r) * widths[i], widths[i]);
    }
    return true;
}

} // namespace grx

using namespace grx;

GrFont *GrLoadFont(const char *name)
{
    if (!name)
        return nullptr;
    for (std::string path : {std::string(name), std::string(name) + ".fnt"}) {
        std::string d;
        if (!read_gz(path, &d))
            continue;
        GrFont *font = new GrFont;
        if (parse_fnt(d, font))
            return font;
        delete font;
    }
    return nullptr;
}

void GrUnloadFont(GrFont *font)
{
    if (font == &GrFont_PC6x8 || font == &GrFont_PC8x8 || font == &GrFont_PC8x14 || font == &GrFont_PC8x16)
        return;
    forget_font(font);
    delete font;
}

GrFont *grx_fitting_font(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    GrFont *font = new GrFont;
    if (!load_fitting(w, h, font)) {
        delete font;
        return nullptr;
    }
    fit_cell(font, w, h);
    return font;
}

GrFont *grx_cell_font(const GrFont *src, int w, int h)
{
    if (src->builtin > 0)
        load_builtin(const_cast<GrFont *>(src));
    GrFont *font = new GrFont;
    font->width = w;
    font->height = h;
    font->minchar = src->minchar;
    font->numchars = src->numchars;
    font->bits.assign(static_cast<size_t>(src->numchars) * w * h, 0);
    int cw = std::min(w, src->width), ch = std::min(h, src->height);
    for (int i = 0; i < src->numchars; ++i) {
        const unsigned char *in = &src->bits[static_cast<size_t>(i) * src->width * src->height];
        unsigned char *out = &font->bits[static_cast<size_t>(i) * w * h];
        for (int r = 0; r < ch; ++r)
            std::memcpy(out + r * w, in + r * src->width, cw);
    }
    return font;
}
