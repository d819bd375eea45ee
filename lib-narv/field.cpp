// field.cpp: single-line edit fields: free text, integer and decimal number,
// and the checks of the numeric entries.
//
// A field draws its text in yellow at a position of the current text window,
// shows the cursor only while it waits for a key, and ends on one of its
// ending keys, redrawing its text in light green and returning that key. The
// numeric fields edit the library's private entry text (one numeric field at
// a time), which verif_int and verif_float read.
#include "narv.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace narv {

// The entry text of the numeric field in progress.
static std::string entry_text;

enum FieldKind { FIELD_TEXT, FIELD_INT, FIELD_FLOAT };

static void draw_at(int row, int col, const std::string &text)
{
    _settextposition(row, col);
    _outtext(text.c_str());
}

// True when the key may be inserted into a field of that kind holding size
// characters (max_length is the text field's limit).
static bool insertable(FieldKind kind, int key, size_t size, size_t max_length)
{
    bool digit = key >= '0' && key <= '9';
    switch (kind) {
    case FIELD_TEXT: return key >= 32 && key <= 126 && size < max_length;
    case FIELD_INT: return (digit || key == '-') && size <= 5;
    case FIELD_FLOAT: return (digit || key == '-' || key == '.') && size <= 11;
    }
    return false;
}

// Edits text at (row, col) until a key that is neither an editing key nor an
// insertable character comes; returns that key with the cursor hidden. The
// cursor starts at *pos and is left there for the next call.
static int edit_keys(FieldKind kind, std::string &text, size_t max_length, size_t *pos, int row, int col)
{
    for (;;) {
        _display_cursor(row, col + static_cast<int>(*pos));
        int key = GrKeyRead();
        _clean_cursor();
        switch (key) {
        case KEY_BS: // Backspace
            if (*pos > 0) {
                text.erase(--*pos, 1);
                draw_at(row, col + static_cast<int>(*pos), text.substr(*pos) + " ");
            }
            break;
        case KEY_DEL: // Delete
            if (*pos < text.size()) {
                text.erase(*pos, 1);
                draw_at(row, col + static_cast<int>(*pos), text.substr(*pos) + " ");
            }
            break;
        case KEY_HOME: *pos = 0; break;
        case KEY_END: *pos = text.size(); break;
        case KEY_LEFT:
            if (*pos > 0)
                --*pos;
            break;
        case KEY_RIGHT:
            if (*pos < text.size())
                ++*pos;
            break;
        default:
            if (key >= 0 && key <= 255 && insertable(kind, key, text.size(), max_length)) {
                text.insert(*pos, 1, static_cast<char>(key));
                draw_at(row, col + static_cast<int>(*pos), text.substr(*pos));
                ++*pos;
                break;
            }
            return key;
        }
    }
}

static bool ends_text(int key)
{
    return key == KEY_ENTER || key == KEY_ESC || key == KEY_TAB || key == KEY_STAB || key == KEY_UP || key == KEY_DOWN ||
           (key >= KEY_F1 && key <= KEY_F10) || (key >= KEY_SF1 && key <= KEY_SF10);
}

// Keys that end a numeric field once its entry passes the check.
static bool ends_checked(int key)
{
    return key == KEY_ENTER || key == KEY_UP || key == KEY_DOWN || (key >= KEY_F1 && key <= KEY_F9);
}

int input_texte(char *text, int max_length, int row, int col)
{
    std::string edited = text;
    size_t pos = edited.size();
    size_t limit = max_length < 0 ? 0 : static_cast<size_t>(max_length);
    _settextcolor(egacolors[14]);
    draw_at(row, col, edited);
    int key;
    do
        key = edit_keys(FIELD_TEXT, edited, limit, &pos, row, col);
    while (!ends_text(key));
    // The edited text is never longer than what the caller gave or the
    // maximum length, so it fits the caller's storage.
    std::memcpy(text, edited.c_str(), edited.size() + 1);
    _settextcolor(egacolors[10]);
    draw_at(row, col, edited);
    return key;
}

// The numeric field of both kinds: starts from start, ends with a valid entry
// (stored by the check) or with Escape.
static int input_number(FieldKind kind, const std::string &start, int *ivalue, int imin, int imax,
                        float *fvalue, float fmin, float fmax, int row, int col)
{
    entry_text = start;
    size_t pos = entry_text.size();
    _settextcolor(egacolors[14]);
    draw_at(row, col, entry_text);
    int key;
    for (;;) {
        key = edit_keys(kind, entry_text, 0, &pos, row, col);
        if (key == KEY_ESC)
            break;
        if (ends_checked(key)) {
            int check = kind == FIELD_INT ? verif_int(ivalue, imin, imax) : verif_float(fvalue, fmin, fmax);
            if (check == 0)
                break;
        }
    }
    _settextcolor(egacolors[10]);
    draw_at(row, col, entry_text);
    return key;
}

int input_int(int *value, int min, int max, int row, int col)
{
    std::string start = *value != 0 ? std::to_string(*value) : "";
    return input_number(FIELD_INT, start, value, min, max, nullptr, 0, 0, row, col);
}

// The "%.2f" form of a value, whatever its size.
static std::string float_text(float value)
{
    int n = std::snprintf(nullptr, 0, "%.2f", static_cast<double>(value));
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::snprintf(&text[0], text.size() + 1, "%.2f", static_cast<double>(value));
    return text;
}

int input_float(float *value, float min, float max, int row, int col)
{
    std::string start = *value != 0 ? float_text(*value) : "";
    return input_number(FIELD_FLOAT, start, nullptr, 0, 0, value, min, max, row, col);
}

// True when the entry holds a minus sign elsewhere than first, or two.
static bool minus_misplaced(const std::string &text)
{
    size_t minus = text.find('-');
    return minus != std::string::npos && (minus != 0 || text.find('-', 1) != std::string::npos);
}

int verif_int(int *value, int min, int max)
{
    if (minus_misplaced(entry_text))
        return -1;
    // Digits are accumulated in 64 bits and capped, so an edited entry
    // beyond the int range is refused instead of wrapping round.
    long long number = 0;
    bool negative = !entry_text.empty() && entry_text[0] == '-';
    for (size_t i = negative ? 1 : 0; i < entry_text.size(); i++) {
        char c = entry_text[i];
        if (c < '0' || c > '9')
            return -1;
        if (number < 10000000000LL)
            number = number * 10 + (c - '0');
    }
    if (negative)
        number = -number;
    if (number < min || number > max)
        return -1;
    *value = static_cast<int>(number);
    return 0;
}

int verif_float(float *value, float min, float max)
{
    if (minus_misplaced(entry_text))
        return -1;
    size_t dot = entry_text.find('.');
    if (dot != std::string::npos && entry_text.find('.', dot + 1) != std::string::npos)
        return -1;
    bool digits = false;
    for (char c : entry_text) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != '-' && c != '.')
            return -1; // a start value written as "inf" or "nan"
    }
    // The entry is only digits, one leading minus and one dot, which strtod
    // reads in the C locale the programs run in; "", "-", "." and "-." are 0.
    float number = digits ? static_cast<float>(std::strtod(entry_text.c_str(), nullptr)) : 0.0f;
    if (number < min || number > max)
        return -1;
    *value = number;
    return 0;
}

} // namespace narv
