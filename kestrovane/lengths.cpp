// lengths.cpp: branch lengths, read as single precision and written with
// "%.5f", without going through the formatted-I/O machinery.
//
// Both conversions give exactly what strtof and printf give: reading uses the
// correctly rounded std::from_chars and falls back on strtof for anything it
// does not take whole (hexadecimal, overflow, trailing text), and a text
// whose value is beyond the float range or not a number (1e39, -1e39, nan,
// inf) holds no length; writing rounds
// the exact binary value to five decimals in integer arithmetic, ties to
// even, and leaves huge and non-finite values to snprintf.
#include "kestrovane.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Plain decimals ("-0.01234567"): up to 19 digits, no exponent. The quotient
// of two exact doubles is correctly rounded; rounding it again to single
// precision is exact too unless it falls on the middle between two floats,
// which is left to the general reading. False when the text is not of this
// kind.
static bool read_plain(std::string_view text, float *value)
{
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0, n = text.size();
    bool minus = i < n && text[i] == '-';
    if (minus)
        i++;
    uint64_t m = 0;
    int digits = 0, scale = 0;
    bool any = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; i++, any = true)
        if (m || text[i] != '0') {
            m = m * 10 + uint64_t(text[i] - '0');
            if (++digits > 19)
                return false;
        }
    if (i < n && text[i] == '.')
        for (i++; i < n && text[i] >= '0' && text[i] <= '9'; i++, any = true) {
            if (m || text[i] != '0') {
                m = m * 10 + uint64_t(text[i] - '0');
                if (++digits > 19)
                    return false;
            }
            scale++;
        }
    if (!any || i != n || scale > 22 || m > (uint64_t(1) << 53))
        return false;
    double d = double(m) / powers[scale];
    if (d != 0.0) {
        if (d < 1.1754943508222875e-38) // below the normal floats
            return false;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        int64_t low = int64_t(bits & ((uint64_t(1) << 29) - 1)) - (int64_t(1) << 28);
        if (low >= -1 && low <= 1)
            return false;
    }
    float f = float(d);
    *value = minus ? -f : f;
    return true;
}

// The digits of q / 100000 with five decimals, after a sign if minus.
static void put_fixed5(std::string &out, bool minus, uint64_t q)
{
    char text[32];
    char *p = text + sizeof text;
    uint64_t whole = q / 100000, frac = q % 100000;
    for (int k = 0; k < 5; k++) {
        *--p = char('0' + frac % 10);
        frac /= 10;
    }
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (minus)
        *--p = '-';
    out.append(p, size_t(text + sizeof text - p));
}

bool read_length(std::string_view text, float *value)
{
    if (read_plain(text, value))
        return true;
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        i++;
    const char *first = text.data() + i, *last = text.data() + text.size();
    if (first < last && (*first == '-' || *first == '.' || (*first >= '0' && *first <= '9'))) {
        float v;
        std::from_chars_result r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
            if (!std::isfinite(v))
                return false;
            *value = v;
            return true;
        }
    }
    std::string copy(text);
    char *end;
    float v = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void write_length(std::string &out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int exponent = int((bits >> 23) & 0xff);
    if (exponent == 0xff || std::fabs(value) >= 1099511627776.0f) { // non-finite, or 2^40 and more
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.5f", double(value));
        out.append(text, size_t(n));
        return;
    }
    uint64_t mantissa = bits & 0x7fffff;
    int shift; // value = mantissa * 2^-shift
    if (exponent == 0) {
        shift = 149;
    } else {
        mantissa |= 0x800000;
        shift = 150 - exponent;
    }
    uint64_t q; // value * 100000, rounded to nearest, ties to even
    if (shift <= 0) {
        q = (mantissa << -shift) * 100000;
    } else if (shift >= 63) {
        q = 0; // below half of 0.00001
    } else {
        uint64_t n = mantissa * 100000;
        q = n >> shift;
        uint64_t rest = n & ((uint64_t(1) << shift) - 1), half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (q & 1)))
            q++;
    }
    put_fixed5(out, bits >> 31, q);
}

size_t copy_plain_length_at(const char *text, const char *end, std::string &out)
{
    // The exact decimal value d of the text is q + r / P hundred-thousandths
    // (q from the digits up to the fifth decimal, r from the k digits after
    // it, P = 10^k). The float nearest d is within d * 2^-24 of it; rounding
    // that float to five decimals gives the rounding of d itself whenever d
    // is farther than that from the middle between two results (checked
    // with a margin of two).
    static const uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                      1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000,
                                      100000000000000, 1000000000000000, 10000000000000000,
                                      100000000000000000, 1000000000000000000};
    const char *p = text;
    bool minus = p < end && *p == '-';
    if (minus)
        p++;
    const char *start = p;
    uint64_t whole = 0;
    for (; p < end && unsigned(*p - '0') < 10; p++)
        whole = whole * 10 + unsigned(*p - '0');
    size_t whole_digits = size_t(p - start);
    if (whole_digits > 13)
        return 0;
    uint64_t five = 0, r = 0;
    int decimals = 0, k = 0;
    const char *fifth_end = nullptr; // just after the fifth decimal
    if (p < end && *p == '.')
        for (p++; p < end && unsigned(*p - '0') < 10; p++) {
            if (decimals < 5) {
                five = five * 10 + unsigned(*p - '0');
                if (++decimals == 5)
                    fifth_end = p + 1;
            } else if (k < 18) {
                r = r * 10 + unsigned(*p - '0');
                k++;
            } else {
                return 0;
            }
        }
    if (whole_digits == 0 && decimals == 0)
        return 0;
    for (; decimals < 5; decimals++)
        five *= 10;
    uint64_t q = whole * 100000 + five, P = powers[k];
    uint64_t distance = 2 * r > P ? 2 * r - P : P - 2 * r; // of 2r from P: 0 on the middle
    if (double(distance) * 4194304.0 <= double(q) * double(P) + double(r)) // 2^22
        return 0;
    // Most often the text itself up to its fifth decimal is what would be
    // written: rounded down, its whole part written without leading zeros.
    if (2 * r <= P && fifth_end && whole_digits > 0 && (whole_digits == 1 || *start != '0'))
        out.append(text, size_t(fifth_end - text));
    else
        put_fixed5(out, minus, q + (2 * r > P));
    return size_t(p - text);
}

