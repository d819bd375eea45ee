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

// A fixed-width GRX font file of w x h glyphs for characters first..last.
inline void write_test_font(const std::string &path, int w, int h, int first, int last)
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
    int pitch = (w + 7) / 8;
    u32(0x19590214u);
    u32(static_cast<uint32_t>(pitch * h * (last - first + 1)));
    for (unsigned v : {unsigned(w), unsigned(h), unsigned(first), unsigned(last), 1u, 0u, unsigned(h - 2), 1u})
        u16(v);
    d += std::string("test").append(12, '\0');
    d += std::string("test").append(12, '\0');
    for (int ch = first; ch <= last; ++ch)
        for (int y = 0; y < h; ++y)
            for (int b = 0; b < pitch; ++b) {
                int byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = b * 8 + bit;
                    if (x < w && test_font_ink(ch, x, y, w, h))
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
