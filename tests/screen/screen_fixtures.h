// screen_fixtures.h: small GRX font files made on the fly for the font tests.
#ifndef TESTS_SCREEN_FIXTURES_H
#define TESTS_SCREEN_FIXTURES_H

#include <cstdint>
#include <cstdio>
#include <string>

// The ink of the made-up fonts: a pattern that differs from glyph to glyph.
inline bool test_font_ink(int ch, int x, int y, int, int)
{
    return (x * 7 + y * 3 + ch) % 5 == 0;
}

// Width of glyph ch in a proportional test font of widest glyph w.
inline int test_glyph_width(int ch, int w)
{
    return 1 + ch % w;
}

// A GRX font file of w x h glyphs for characters first..last; a proportional
// one has glyph widths test_glyph_width (and w as its average width).
inline void write_test_font(const std::string &path, int w, int h, int first, int last,
                            bool proportional = false)
{
    std::string d;
    auto u16 = [&d](unsigned v) {
        d += static_cast<char>(v & 0xff);
        d += static_cast<char>(v >> 8);
    };
    auto u32 = [&u16](uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    auto width = [&](int ch) { return proportional ? test_glyph_width(ch, w) : w; };
    uint32_t bmpsize = 0;
    for (int ch = first; ch <= last; ++ch)
        bmpsize += static_cast<uint32_t>((width(ch) + 7) / 8 * h);
    u32(0x19590214u);
    u32(bmpsize);
    for (unsigned v : {unsigned(w), unsigned(h), unsigned(first), unsigned(last), proportional ? 0u : 1u, 0u,
                       unsigned(h - 2), 1u})
        u16(v);
    d += std::string("test").append(12, '\0');
    d += std::string("test").append(12, '\0');
    if (proportional)
        for (int ch = first; ch <= last; ++ch)
            u16(static_cast<unsigned>(width(ch)));
    for (int ch = first; ch <= last; ++ch)
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < (width(ch) + 7) / 8; ++b) {
                int byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = b * 8 + bit;
                    if (x < width(ch) && test_font_ink(ch, x, y, w, h))
                        byte |= 0x80 >> bit;
                }
                d += static_cast<char>(byte);
            }
    d += "Copyright notice that readers skip";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(d.data(), 1, d.size(), f);
    std::fclose(f);
}

#endif
