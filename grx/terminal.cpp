// terminal.cpp: the terminal driver, built as the module grx-term.so that
// window.cpp loads when the first screen opens (so that runs without a screen
// never load ncurses). The cells of the program's screen are shown in the text
// terminal of standard input and output through ncurses: each cell's
// character (code page 437 as Unicode in a UTF-8 locale, a plain fallback
// otherwise) in its foreground and background among the 16 colours, the
// frames and rules that the cells' records hold as box-drawing characters in
// the blank cells they run through, and the text cursor at its cell. Only the
// cells changed since the last key are given to ncurses again, which sends
// only those that differ from what the terminal shows.
//
// The grid follows the terminal's size (within 80..160 x 20..200 cells): a
// change of size is reported to the screens that can lay themselves out again
// (grx_read_key_or_resize); a terminal made smaller than 80 x 20 shows a
// notice until it is large enough again.
//
// The terminal is given back as it was found at every end: a normal exit
// (atexit), INT, TERM, HUP and QUIT (restored by a clean-up that the
// program's one signal handler runs, then the signal's usual death), and before the process is replaced by another
// program (release). What the program writes to standard output and error
// while the screen is shown would land in the middle of it: it is kept aside
// and written to the terminal once it has been given back, so that a fatal
// error's message stays readable after the program ends.
#include "grx_private.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace grx {

static const WindowHost *host;
static bool started;    // the terminal was set up
static bool active;     // the screen is shown (not given back)
static int in_fd = -1, out_fd = -1;
static struct termios saved_modes;
static bool have_modes;
static std::string restore_text; // what endwin would send, for the signal handler
static bool utf8;
static bool colours16;           // 16 colours (else 8, bright foregrounds in bold)
static bool linux_keys;          // Shift+F1..F10 come as F11..F20 (Linux console, rxvt)
static bool too_small;           // the terminal is below 80 x 20: the notice is shown
static bool resize_pending;      // a new size that no screen has laid itself out for yet
static bool redraw_all = true;   // the terminal must be painted whole
static short pair_of[256];       // colour pair of (fg, bg), 0 while none
static short next_pair = 1;

// Output kept aside while the screen is shown: standard output and error.
struct Kept {
    int fd;          // 1 or 2
    int saved = -1;  // the terminal, while fd points at the store
    int store = -1;  // what was written meanwhile
};
static Kept kept[2] = {{1}, {2}};

// ---- characters and colours ----

// Code page 437 in Unicode: the characters of the PC fonts that the window shows.
static const wchar_t cp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The box-drawing character of the sides a cell's lines reach (index: the
// LINE_ bits of the sides; a line that only touches the centre is a dash).
static const wchar_t box_unicode[16] = {
    0x2500, 0x2502, 0x2502, 0x2502, 0x2500, 0x2518, 0x2510, 0x2524,
    0x2500, 0x2514, 0x250C, 0x251C, 0x2500, 0x2534, 0x252C, 0x253C,
};

// The same in the terminal's line-drawing set (ncurses gives + - | where it has none).
static chtype box_acs(int sides)
{
    switch (sides) {
    case LINE_UP | LINE_LEFT: return ACS_LRCORNER;
    case LINE_DOWN | LINE_LEFT: return ACS_URCORNER;
    case LINE_UP | LINE_RIGHT: return ACS_LLCORNER;
    case LINE_DOWN | LINE_RIGHT: return ACS_ULCORNER;
    case LINE_UP | LINE_DOWN | LINE_LEFT: return ACS_RTEE;
    case LINE_UP | LINE_DOWN | LINE_RIGHT: return ACS_LTEE;
    case LINE_UP | LINE_LEFT | LINE_RIGHT: return ACS_BTEE;
    case LINE_DOWN | LINE_LEFT | LINE_RIGHT: return ACS_TTEE;
    case 15: return ACS_PLUS;
    case LINE_UP:
    case LINE_DOWN:
    case LINE_UP | LINE_DOWN: return ACS_VLINE;
    default: return ACS_HLINE;
    }
}

// The plain stand-in of a code page 437 character outside ASCII, where the
// terminal's locale cannot show it.
static chtype plain_char(unsigned char c)
{
    if (c >= 32 && c <= 126)
        return c;
    switch (cp437[c]) {
    case 0x2500: case 0x2550: return ACS_HLINE;
    case 0x2502: case 0x2551: return ACS_VLINE;
    case 0x250C: case 0x2554: return ACS_ULCORNER;
    case 0x2510: case 0x2557: return ACS_URCORNER;
    case 0x2514: case 0x255A: return ACS_LLCORNER;
    case 0x2518: case 0x255D: return ACS_LRCORNER;
    case 0x253C: case 0x256C: return ACS_PLUS;
    case 0x2591: case 0x2592: case 0x2593: return ACS_CKBOARD;
    case 0x2588: case 0x25A0: return ACS_BLOCK;
    case 0x00B0: return ACS_DEGREE;
    case 0x00B1: return ACS_PLMINUS;
    case 0x2022: case 0x2219: case 0x00B7: return ACS_BULLET;
    case 0x0020: case 0x00A0: return ' ';
    default: break;
    }
    // Accented letters lose their accent.
    static const char *const letters = "CueaaaaceeeiiiAAEaAooouuyOU";
    if (c >= 0x80 && c <= 0x9A)
        return static_cast<unsigned char>(letters[c - 0x80]);
    if (c >= 0xA0 && c <= 0xA5)
        return static_cast<unsigned char>("aiounN"[c - 0xA0]);
    return '?';
}

// EGA colour number (0..15) to the terminal's colour number.
static int terminal_colour(int ega)
{
    static const int base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return base[ega & 7] + (colours16 && ega >= 8 ? 8 : 0);
}

// On 8 colours, a bright background becomes the nearest of the eight.
static int nearest_dark(int ega)
{
    if (ega < 8)
        return ega;
    const uint8_t *want = host->ega_rgb[ega];
    int best = ega & 7;
    long best_d = -1;
    for (int i = 0; i < 8; ++i) {
        long d = 0;
        for (int k = 0; k < 3; ++k) {
            long e = static_cast<long>(want[k]) - host->ega_rgb[i][k];
            d += e * e;
        }
        // Ties go to the same hue.
        if (best_d < 0 || d < best_d || (d == best_d && i == (ega & 7))) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Colour pair and attributes of a cell's colours.
static void cell_look(int fg, int bg, short *pair, attr_t *attr)
{
    fg &= 15;
    bg &= 15;
    *attr = A_NORMAL;
    *pair = 0;
    if (!has_colors()) {
        if (fg >= 8)
            *attr |= A_BOLD;
        if (bg != 0)
            *attr |= A_REVERSE;
        return;
    }
    if (!colours16) {
        if (fg >= 8)
            *attr |= A_BOLD;
        bg = nearest_dark(bg);
    }
    int key = fg * 16 + bg;
    if (pair_of[key] == 0 && next_pair < COLOR_PAIRS && next_pair < 256) {
        init_pair(next_pair, static_cast<short>(terminal_colour(fg)), static_cast<short>(terminal_colour(bg)));
        pair_of[key] = next_pair++;
    }
    *pair = pair_of[key];
}

// ---- giving the terminal back ----

// Keeps standard output and error aside while the screen is shown (each only
// when it is a terminal).
static void keep_output()
{
    for (Kept &k : kept) {
        if (k.saved >= 0 || !::isatty(k.fd))
            continue;
        if (k.store < 0) {
            k.store = static_cast<int>(::memfd_create(k.fd == 1 ? "grx-stdout" : "grx-stderr", MFD_CLOEXEC));
            if (k.store < 0)
                continue;
        }
        std::fflush(k.fd == 1 ? stdout : stderr);
        k.saved = ::fcntl(k.fd, F_DUPFD_CLOEXEC, 10);
        if (k.saved < 0)
            continue;
        ::dup2(k.store, k.fd);
    }
}

// Points standard output and error at the terminal again and writes there
// what was kept (output first, then errors). Safe in a signal handler.
static void give_output_back()
{
    for (Kept &k : kept) {
        if (k.saved < 0)
            continue;
        ::dup2(k.saved, k.fd);
        ::close(k.saved);
        k.saved = -1;
        char buf[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = ::pread(k.store, buf, sizeof buf, at)) > 0) {
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(k.fd, buf + done, static_cast<size_t>(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
            at += n;
        }
        if (::ftruncate(k.store, 0) != 0) {
            // Written again at the next give-back: nothing else to do.
        }
    }
}

// Gives the terminal back as it was found.
static void leave()
{
    if (!active)
        return;
    active = false;
    std::fflush(stdout);
    std::fflush(stderr);
    endwin();
    give_output_back();
}

static void take_again()
{
    if (active)
        return;
    keep_output();
    active = true;
    redraw_all = true;
    clearok(curscr, TRUE);
}

static void leave_at_exit()
{
    leave();
}

// The terminal given back on an interrupting signal, before the process dies
// of it (the program's one handler runs this among its clean-ups).
static void restore_on_signal()
{
    if (!active)
        return;
    active = false;
    if (!restore_text.empty() && ::write(out_fd, restore_text.data(), restore_text.size()) < 0) {
        // Nowhere to say it.
    }
    if (have_modes)
        ::tcsetattr(in_fd, TCSADRAIN, &saved_modes);
    give_output_back();
}

// ---- starting ----

[[noreturn]] static void cannot_start(const char *why)
{
    std::fprintf(stderr, "Cannot use the terminal: %s\n", grx_shown_text(why).c_str());
    std::exit(1);
}

[[noreturn]] static void terminal_too_small(int cols, int rows)
{
    std::fprintf(stderr,
                 "The terminal has %d columns and %d rows: the screens need at least %d columns and %d rows.\n"
                 "Make the terminal larger and start the program again.\n",
                 cols, rows, GRX_MIN_COLS, GRX_MIN_ROWS);
    std::exit(1);
}

// A key sequence of the common terminals and the code it gives.
struct Sequence {
    const char *text;
    int code;
};

static const Sequence sequences[] = {
    // Arrows, pages, Home, End, Insert, Delete, Shift+Tab, keypad Enter.
    {"\033[A", 328}, {"\033[B", 336}, {"\033[C", 333}, {"\033[D", 331},
    {"\033OA", 328}, {"\033OB", 336}, {"\033OC", 333}, {"\033OD", 331},
    {"\033[H", 327}, {"\033[F", 335}, {"\033OH", 327}, {"\033OF", 335},
    {"\033[1~", 327}, {"\033[4~", 335}, {"\033[7~", 327}, {"\033[8~", 335},
    {"\033[5~", 329}, {"\033[6~", 337}, {"\033[2~", 338}, {"\033[3~", 127},
    {"\033[Z", 271}, {"\033OM", 13},
    // F1 to F10: xterm, VT220 and rxvt, Linux console.
    {"\033OP", 315}, {"\033OQ", 316}, {"\033OR", 317}, {"\033OS", 318},
    {"\033[11~", 315}, {"\033[12~", 316}, {"\033[13~", 317}, {"\033[14~", 318}, {"\033[15~", 319},
    {"\033[[A", 315}, {"\033[[B", 316}, {"\033[[C", 317}, {"\033[[D", 318}, {"\033[[E", 319},
    {"\033[17~", 320}, {"\033[18~", 321}, {"\033[19~", 322}, {"\033[20~", 323}, {"\033[21~", 324},
    // Shift+F1 to Shift+F10: xterm and tmux.
    {"\033[1;2P", 340}, {"\033[1;2Q", 341}, {"\033[1;2R", 342}, {"\033[1;2S", 343},
    {"\033O2P", 340}, {"\033O2Q", 341}, {"\033O2R", 342}, {"\033O2S", 343},
    {"\033[15;2~", 344}, {"\033[17;2~", 345}, {"\033[18;2~", 346}, {"\033[19;2~", 347},
    {"\033[20;2~", 348}, {"\033[21;2~", 349},
    // Shift+F3 to Shift+F10: Linux console and rxvt.
    {"\033[25~", 342}, {"\033[26~", 343}, {"\033[28~", 344}, {"\033[29~", 345},
    {"\033[31~", 346}, {"\033[32~", 347}, {"\033[33~", 348}, {"\033[34~", 349},
};

// The codes of the sequences defined here come back as KEY_MAX + 1 + code.
static const int OWN_KEY = KEY_MAX + 1;

static void define_keys()
{
    for (const Sequence &s : sequences)
        define_key(s.text, OWN_KEY + s.code);
    // Where Shift+F3 is F13 (\E[25~), Shift+F1 and Shift+F2 are F11 and F12.
    const char *kf13 = tigetstr(const_cast<char *>("kf13"));
    linux_keys = kf13 && kf13 != reinterpret_cast<char *>(-1) && std::strcmp(kf13, "\033[25~") == 0;
    if (linux_keys) {
        define_key("\033[23~", OWN_KEY + 340);
        define_key("\033[24~", OWN_KEY + 341);
    }
}

// What endwin sends, for the signal handler (which cannot call it).
static void note_restore_text()
{
    static const char *const caps[] = {"sgr0", "cnorm", "rmkx", "rmcup"};
    restore_text.clear();
    for (const char *cap : caps) {
        const char *s = tigetstr(const_cast<char *>(cap));
        if (s && s != reinterpret_cast<char *>(-1))
            restore_text += s;
    }
}

static void start()
{
    if (started)
        return;
    started = true;
    in_fd = ::isatty(0) ? 0 : ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    out_fd = ::isatty(1) ? ::fcntl(1, F_DUPFD_CLOEXEC, 10) : ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (in_fd < 0 || out_fd < 0 || !::isatty(in_fd) || !::isatty(out_fd))
        cannot_start("standard input and output are not a terminal, and there is no terminal to open");
    struct winsize ws;
    if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
        (ws.ws_col < GRX_MIN_COLS || ws.ws_row < GRX_MIN_ROWS))
        terminal_too_small(ws.ws_col, ws.ws_row);
    have_modes = ::tcgetattr(in_fd, &saved_modes) == 0;

    // Characters as the terminal's locale shows them; numbers keep the C locale.
    std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;

    // The usual deaths, with the terminal given back first. A signal that
    // is ignored stays ignored (nohup).
    host->on_fatal_signal(restore_on_signal);

    FILE *out = ::fdopen(out_fd, "w");
    FILE *in = ::fdopen(::fcntl(in_fd, F_DUPFD_CLOEXEC, 10), "r");
    if (!out || !in)
        cannot_start(std::strerror(errno));
    const char *term = std::getenv("TERM");
    if (!newterm(nullptr, out, in)) {
        std::string why = std::string("the terminal type \"") + (term ? term : "") + "\" (TERM) is not known here";
        cannot_start(why.c_str());
    }
    active = true;
    std::atexit(leave_at_exit);
    if (COLS < GRX_MIN_COLS || LINES < GRX_MIN_ROWS) {
        int cols = COLS, rows = LINES;
        leave();
        terminal_too_small(cols, rows);
    }
    // A terminal that cannot move its cursor (dumb, or a printing one)
    // would take the screens blind: refused, with what works instead.
    const char *cup = tigetstr(const_cast<char *>("cup"));
    if (!cup || cup == reinterpret_cast<char *>(-1)) {
        leave();
        std::string why = std::string("the terminal type \"") + (term ? term : "") +
                          "\" (TERM) cannot move its cursor. The screens need a terminal with cursor addressing, "
                          "such as xterm, tmux, screen, linux or vt100 (TERM=xterm-256color in most terminal "
                          "windows), or the window on an X display: GRX_DRIVER=window";
        cannot_start(why.c_str());
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    // A lone Escape is a key of its own after a short wait (unless ESCDELAY says otherwise).
    if (!std::getenv("ESCDELAY"))
        set_escdelay(50);
    if (has_colors()) {
        start_color();
        colours16 = COLORS >= 16;
    }
    define_keys();
    note_restore_text();
    keep_output();
}

// ---- showing the cells ----

// What a cell shows in the terminal: a character and how it looks.
struct Look {
    unsigned glyph = 0; // a wide character in UTF-8, else a chtype without colour
    short pair = -1;
    attr_t attr = 0;
};

static bool same_look(const Look &a, const Look &b)
{
    return a.glyph == b.glyph && a.pair == b.pair && a.attr == b.attr;
}

// What the terminal shows of each cell, as last given to ncurses.
static std::vector<Look> shown;

// The look of a cell from its record: its character in its colours, or in a
// blank cell the box-drawing character of the frames and rules through it,
// in the colour of the last one.
static Look cell_look(const Cell &k)
{
    int fg = k.fg & 15, bg = k.bg & 15;
    const unsigned char ch = k.ch;
    int sides = -1; // the lines' sides, -1 when the cell shows its character
    if ((ch == ' ' || ch == 0 || ch == 255) && k.lines) {
        sides = k.lines & (LINE_UP | LINE_DOWN | LINE_LEFT | LINE_RIGHT);
        fg = k.centre & 15;
    }
    Look look;
    cell_look(fg, bg, &look.pair, &look.attr);
    if (utf8)
        look.glyph = static_cast<unsigned>(sides >= 0 ? box_unicode[sides] : cp437[ch]);
    else
        look.glyph = static_cast<unsigned>(sides >= 0 ? box_acs(sides) : plain_char(ch));
    return look;
}

static void show_cell(int r, int c, const Look &look)
{
    if (utf8) {
        wchar_t text[2] = {static_cast<wchar_t>(look.glyph), 0};
        cchar_t cc;
        setcchar(&cc, text, look.attr, look.pair, nullptr);
        mvadd_wch(r, c, &cc);
    } else {
        mvaddch(r, c, static_cast<chtype>(look.glyph) | look.attr | COLOR_PAIR(look.pair));
    }
}

static void show_notice()
{
    erase();
    attrset(A_NORMAL);
    char text[2][80];
    std::snprintf(text[0], sizeof text[0], "The terminal is %d x %d:", COLS, LINES);
    std::snprintf(text[1], sizeof text[1], "make it at least %d columns by %d rows.", GRX_MIN_COLS, GRX_MIN_ROWS);
    for (int i = 0; i < 2 && i < LINES; ++i)
        mvaddnstr(i, 0, text[i], COLS);
    curs_set(0);
    refresh();
}

static void present()
{
    take_again();
    if (too_small) {
        show_notice();
        return;
    }
    Screen &s = *host->screen;
    const size_t n = static_cast<size_t>(s.cols) * s.rows;
    if (shown.size() != n) {
        shown.assign(n, Look());
        redraw_all = true;
    }
    if (redraw_all) {
        // Blanks are black, as the screen's: a terminal that erases in the
        // current background then clears in one command what would otherwise
        // be every cell sent again.
        short pair;
        attr_t attr;
        cell_look(7, 0, &pair, &attr);
        bkgdset(' ' | COLOR_PAIR(pair));
        attrset(A_NORMAL);
        erase();
        shown.assign(n, Look());
    }
    // Only the cells changed since the last present are looked at again.
    const int rows = std::min(s.rows, LINES), cols = std::min(s.cols, COLS);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const size_t i = static_cast<size_t>(r) * s.cols + c;
            if (!redraw_all && !(s.cell_state[i] & CELL_CHANGED))
                continue;
            Look look = cell_look(s.cells[i]);
            if (redraw_all || !same_look(look, shown[i])) {
                show_cell(r, c, look);
                shown[i] = look;
            }
        }
    for (uint8_t &st : s.cell_state)
        st &= ~CELL_CHANGED;
    redraw_all = false;
    const GrCursor *k = s.cursor;
    bool shown = false;
    if (k && s.cols > 0) {
        int r = (k->y - k->yhot) / s.cell_h, c = (k->x - k->xhot) / s.cell_w;
        if (r >= 0 && c >= 0 && r < rows && c < cols) {
            move(r, c);
            shown = true;
        }
    }
    curs_set(shown ? 1 : 0);
    if (!shown)
        leaveok(stdscr, TRUE);
    else
        leaveok(stdscr, FALSE);
    refresh();
}

static void new_size()
{
    too_small = COLS < GRX_MIN_COLS || LINES < GRX_MIN_ROWS;
    redraw_all = true;
    clearok(curscr, TRUE);
    resize_pending = true;
}

// ---- the driver's operations ----

static void terminal_set_mode(int, int)
{
    start();
    redraw_all = true;
}

static void terminal_set_title(const char *) {}

static void terminal_show_mouse() {}

// The code of a key that ncurses decoded, or 0 when it is none of ours.
static int function_key_code(int key)
{
    if (key > OWN_KEY && key <= OWN_KEY + 349)
        return key - OWN_KEY;
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return 315 + key - KEY_F(1);
    if (linux_keys && key >= KEY_F(11) && key <= KEY_F(20))
        return 340 + key - KEY_F(11);
    if (!linux_keys && key >= KEY_F(13) && key <= KEY_F(22))
        return 340 + key - KEY_F(13);
    switch (key) {
    case KEY_UP: return 328;
    case KEY_DOWN: return 336;
    case KEY_LEFT: return 331;
    case KEY_RIGHT: return 333;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return 327;
    case KEY_END: case KEY_C1: case KEY_SELECT: return 335;
    case KEY_PPAGE: case KEY_A3: return 329;
    case KEY_NPAGE: case KEY_C3: return 337;
    case KEY_IC: return 338;
    case KEY_DC: return 127;
    case KEY_BACKSPACE: return 8;
    case KEY_ENTER: return 13;
    case KEY_BTAB: return 271;
    default: return 0;
    }
}

static int terminal_read_key(bool resize)
{
    int idle = 0;
    for (;;) {
        if (resize && resize_pending && !too_small) {
            resize_pending = false;
            return GRX_KEY_RESIZE;
        }
        present();
        wint_t key;
        int got = get_wch(&key);
        if (got == ERR) {
            // Interrupted by a signal that was handled: read again. A terminal
            // that gives nothing any more is gone (a hang-up ends the program
            // through its signal first).
            if (errno == EINTR || ++idle < 100)
                continue;
            leave();
            std::exit(1);
        }
        idle = 0;
        if (got == KEY_CODE_YES) {
            if (key == KEY_RESIZE) {
                new_size();
                continue;
            }
            int code = function_key_code(static_cast<int>(key));
            if (code && !too_small)
                return code;
            continue;
        }
        if (too_small)
            continue;
        switch (key) {
        case '\r':
        case '\n': return 13;
        case 8:
        case 127: return 8;
        case '\t': return 9;
        case 27: return 27;
        default:
            if (key >= 32 && key <= 126)
                return static_cast<int>(key);
            break;
        }
    }
}

static void terminal_flush()
{
    present();
}

static void terminal_grid_size(int *cols, int *rows)
{
    start();
    *cols = COLS;
    *rows = LINES;
}

static void terminal_release()
{
    leave();
}

} // namespace grx

// The module's entry: the driver's operations over the host's framebuffer, or
// null when the host was built with another interface.
extern "C" __attribute__((visibility("default"))) const grx::WindowDriver *
grx_window_driver(const grx::WindowHost *from)
{
    static const grx::WindowDriver driver = {grx::terminal_set_mode, grx::terminal_set_title,
                                             grx::terminal_show_mouse, grx::terminal_read_key,
                                             grx::terminal_flush, grx::terminal_grid_size,
                                             grx::terminal_release};
    if (!from || from->version != grx::WINDOW_INTERFACE)
        return nullptr;
    grx::host = from;
    return &driver;
}
