// shown.cpp: a text as a message may print it on a terminal, with every
// control character written out in visible characters.
//
// Compiled into the graphics layer and into both driver modules, which link
// nothing of the program; the library above reaches it as narv::shown_text.
// The screens draw every byte as a glyph of their font and do not use it.
#include "grx.h"

namespace {

// Bytes of the UTF-8 sequence that a byte leads, 0 when it leads none (the
// ASCII bytes, the continuation bytes 0x80..0xbf, and C0, C1, F5..FF, which
// only overlong or out-of-range sequences begin with).
const unsigned char utf8_length[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // a0
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, // c0
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // e0
};

// Length of the valid UTF-8 character at text[i], 0 when none begins there.
// The second byte's range rules out overlong forms, the surrogates and code
// points past U+10FFFF.
size_t valid_utf8(std::string_view text, size_t i)
{
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t n = utf8_length[lead];
    if (n == 0 || i + n > text.size())
        return 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;
    unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t k = 2; k < n; k++) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if (c < 0x80 || c > 0xbf)
            return 0;
    }
    return n;
}

// A control of C0 or DEL in caret notation: ESC is ^[, DEL ^?.
void caret(std::string &out, unsigned char c)
{
    out += '^';
    out += static_cast<char>(c ^ 64);
}

} // namespace

std::string grx_shown_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        if (u < 0x20 || u == 0x7f) {
            caret(out, u);
            i++;
            continue;
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
            i++;
            continue;
        }
        size_t n = valid_utf8(text, i);
        unsigned char c1 = 0;
        if (n == 2 && u == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)
            c1 = static_cast<unsigned char>(text[i + 1]); // U+0080..U+009F, which a UTF-8 terminal obeys
        else if (n == 0 && u < 0xa0)
            c1 = u; // a byte of no character, which an 8-bit terminal obeys
        if (c1) {
            out += "M-";
            caret(out, c1 & 0x7f);
            i += n ? n : 1;
        } else if (n) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += static_cast<char>(u); // a Latin-1 character on an 8-bit terminal
            i++;
        }
    }
    return out;
}
