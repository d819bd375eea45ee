// files.cpp: the environment directories, the fatal-error exit, the file
// wrappers that never return a failure, date texts, small text helpers and
// the directory listing with wildcard patterns.
//
// Nothing here needs the window; all of it serves the batch runs too.
#include "narv.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace narv {

char dir_NARVEXE[100];
char dir_ALI[100];
char dir_DATA[100];
char dir_NARV[100];
char dir_SEQ[100];
char dir_TYPE[100];

const char Mois[12][10] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
const char Jour[7][10] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Composes value + suffix into dir, after checking the 89-character limit.
static void set_dir(char *dir, const char *value, const char *suffix, const char *name)
{
    std::string path = std::string(value) + suffix;
    if (path.size() > DIR_MAX)
        erreur_fatale(std::string("The variable ") + name + " is too long");
    std::memcpy(dir, path.c_str(), path.size() + 1);
}

// The folder of the help files and fonts installed with the programs
// (NARV_SHARE_FROM_BIN leads there from the program's folder), or empty when
// the program does not run from an install.
std::string installed_share_dir()
{
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "";
    exe[n] = '\0';
    std::string dir(exe);
    dir.resize(dir.rfind('/') + 1);
    dir += NARV_SHARE_FROM_BIN;
    char real[PATH_MAX];
    struct stat st;
    if (!::realpath(dir.c_str(), real) || ::stat((std::string(real) + "/narvexe").c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return "";
    return real;
}

static int option_asked(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return 'h';
        if (std::strcmp(argv[i], "--version") == 0)
            return 'v';
    }
    return 0;
}

// Where a program's help file is, for its usage: "$NARVEXE/narvexe/NAME.HLP",
// with the installed folder named when the program runs from an install.
static std::string help_file_where(const char *name)
{
    std::string where = std::string("$NARVEXE/narvexe/") + name + ".HLP";
    std::string share = installed_share_dir();
    return share.empty() ? where : where + " (installed in " + share + "/narvexe)";
}

std::string version_of_banner(const char *banner)
{
    std::string b = banner;
    size_t v = b.find("Version ");
    if (v == std::string::npos)
        return b;
    v += 8;
    size_t end = b.find(' ', v);
    std::string number = b.substr(v, end - v);
    size_t d = b.find_first_not_of(' ', end);
    if (d == std::string::npos)
        return number;
    size_t credit = b.find("   ", d);
    return number + " (" + b.substr(d, credit == std::string::npos ? std::string::npos : credit - d) + ")";
}

void answer_help_or_version(int argc, char **argv, const char *program, const char *banner, const char *usage)
{
    switch (option_asked(argc, argv)) {
    case 'h': {
        std::string name = program;
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::printf("%s"
                    "  DISPLAY     the X display of the window\n"
                    "  GRX_SCALE   zoom of the window, a whole number from 1 to 8 (default 1)\n"
                    "  GRX_DRIVER  window, terminal, or memory (no screen, for tests); unset: the\n"
                    "              terminal when DISPLAY is unset or empty and standard input and\n"
                    "              output are a terminal (as over ssh), else the window\n"
                    "  GRX_FONTDIR folder of the console fonts (default /usr/share/consolefonts)\n"
                    "\n"
                    "Help file: %s\n"
                    "Manual: man %s\n",
                    usage, shown_text(help_file_where(name.c_str())).c_str(), program);
        std::exit(0);
    }
    case 'v':
        // The release's version, the package's; the banner keeps the
        // program's own numbering, which the window's title shows.
        std::printf("%s (narv-suite) %s (%s)\nThe window's title gives %s's own numbering: %s\n", program,
                    NARV_VERSION, NARV_RELEASE_DATE, program, version_of_banner(banner).c_str());
        std::exit(0);
    }
}

void refuse_unknown_option(int argc, char **argv, const char *program)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            continue;
        // Nothing is read, written or opened before this: the run ends here.
        std::fprintf(stderr,
                     "%s: unknown option %s (%s --help shows the usage; a file whose name begins with - is "
                     "given as ./%s)\n",
                     program, shown_text(arg).c_str(), program, shown_text(arg).c_str());
        std::exit(2);
    }
}

// Makes the folder path and the missing folders above it; true when it
// exists at the end.
static bool make_dir_path(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return false;
    size_t slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0 && !make_dir_path(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

std::vector<std::string> make_narv_dirs()
{
    std::vector<std::string> made;
    for (const char *dir : {dir_SEQ, dir_DATA}) {
        struct stat st;
        if (::stat(dir, &st) == 0)
            continue;
        if (make_dir_path(dir))
            made.push_back(dir);
    }
    return made;
}

// A missing variable: the message on its line, then what to set.
[[noreturn]] static void missing_variable(const char *name, const std::string &hint)
{
    std::fprintf(stderr, "The global variable %s is not defined\n%s\n", name, shown_text(hint).c_str());
    end_program(1);
}

// The value of a variable of the suite's folders; null when unset or empty,
// since an empty one would make the root folder the suite's.
static const char *dir_variable(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void init_dir()
{
    const char *exe = dir_variable("NARVEXE");
    if (!exe) {
        std::string share = installed_share_dir();
        missing_variable("NARVEXE", "Set NARVEXE to the folder whose narvexe/ holds the help files and fonts, "
                                    "for instance: export NARVEXE=" +
                                        (share.empty() ? std::string("/usr/share/narv-suite") : share));
    }
    set_dir(dir_NARVEXE, exe, "/narvexe/", "dir_NARVEXE");

    const char *narv = dir_variable("NARV");
    if (!narv)
        missing_variable("NARV", "Set NARV to the folder of your data: alignments in NARV/seq/, settings and "
                                 "species groups in NARV/narv/data/; for instance: export NARV=$HOME/narv");
    set_dir(dir_ALI, narv, "/narv/ali/", "dir_ALI");
    set_dir(dir_DATA, narv, "/narv/data/", "dir_DATA");
    set_dir(dir_NARV, narv, "/narv/", "dir_NARV");
    set_dir(dir_SEQ, narv, "/seq/", "dir_SEQ");
    set_dir(dir_TYPE, narv, "/narv/type/", "dir_TYPE");
}

// The graphics layer's, which its driver modules share.
std::string shown_text(std::string_view text)
{
    return grx_shown_text(text);
}

void (*before_fatal_error)();

void erreur_fatale(const char *message)
{
    if (void (*before)() = before_fatal_error) {
        before_fatal_error = nullptr; // once: a fatal error met there is the one said
        before();
    }
    if (window_open)
        _clearscreen(0);
    // The message's own line breaks stay; any other control character of
    // the input it quotes is shown.
    std::string shown;
    for (std::string_view rest = message;;) {
        size_t nl = rest.find('\n');
        shown += shown_text(rest.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        shown += '\n';
        rest.remove_prefix(nl + 1);
    }
    std::fprintf(stderr, "The program has encountered the following FATAL ERROR :\n\n%s\n\n\n", shown.c_str());
    end_program(1);
}

void erreur_fatale(const std::string &message)
{
    erreur_fatale(message.c_str());
}

void erreur_fatale_memoire()
{
    // Reached once the stack is unwound: what the run held is released, so
    // the message's few bytes can be had. A temporary file of an output not
    // yet renamed has gone with its owner, or goes at exit.
    erreur_fatale("Insufficient available memory");
}

FILE *ffopen(const char *path, const char *mode)
{
    FILE *f = std::fopen(path, mode);
    if (!f) {
        int err = errno;
        erreur_fatale(std::string("Problem in opening file ") + path + " (" + std::strerror(err) + ")");
    }
    return f;
}

// What a name holds that is not a regular file, in the words of a message.
static const char *kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

int open_regular(const char *path, std::string *why, struct stat *status)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = kind_of(st.st_mode);
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; the flag is cleared all the same, so that
    // the readers meet an ordinary descriptor. The flags that can be set
    // were all given by the open above: none of the others is kept.
    ::fcntl(fd, F_SETFL, 0);
    if (status)
        *status = st;
    return fd;
}

bool readable_regular(const char *path, std::string *why)
{
    int fd = open_regular(path, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

FILE *fopen_regular(const char *path, std::string *why)
{
    int fd = open_regular(path, why);
    if (fd < 0)
        return nullptr;
    FILE *f = ::fdopen(fd, "r");
    if (!f) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

std::string reading_problem(const std::string &path, const std::string &why)
{
    return "Problem in reading file " + path + " (" + why + ")";
}

FILE *ffopen_regular(const char *path)
{
    std::string why;
    FILE *f = fopen_regular(path, &why);
    if (!f)
        erreur_fatale(reading_problem(path, why));
    return f;
}

bool file_exists(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

void rremove(const char *path)
{
    struct stat st;
    if (::lstat(path, &st) != 0)
        return;
    if (std::remove(path) != 0)
        erreur_fatale(std::string("Problem in deleting file ") + path);
}

// A failed write or close while copying old_path to new_path: the copy is
// incomplete, so it goes and the old file stays where it is.
[[noreturn]] static void copy_failed(const char *old_path, const char *new_path, int err)
{
    ::unlink(new_path);
    erreur_fatale(std::string("Problem in writing file ") + new_path + " (" + std::strerror(err) +
                  "); " + old_path + " is left unchanged");
}

void rrename(const char *old_path, const char *new_path)
{
    // A link of that name counts as a file, even one that leads nowhere:
    // creating the copy through it would write somewhere else.
    struct stat st;
    if (::lstat(new_path, &st) == 0)
        erreur_fatale(std::string("Problem in changing name from ") + old_path + " to " + new_path + " (" +
                      new_path + " already exists)");
    FILE *in = ffopen_regular(old_path);
    // Made here and now, never an existing name (nor a link made meanwhile).
    int fd_new = ::open(new_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *out = fd_new >= 0 ? ::fdopen(fd_new, "w") : nullptr;
    if (!out)
        erreur_fatale(std::string("Problem in opening file ") + new_path + " (" + std::strerror(errno) + ")");
    int fd_in = fileno(in), fd_out = fileno(out);

    // Nothing has gone through the streams' buffers, so their descriptors can
    // be used directly: the kernel copies in large blocks where it can.
    bool use_range = true;
    for (;;) {
        ssize_t n = -1;
        if (use_range) {
            n = ::copy_file_range(fd_in, nullptr, fd_out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                use_range = false;
                continue;
            }
            if (n < 0)
                copy_failed(old_path, new_path, errno);
        } else {
            static byte_block block(1 << 20);
            n = ::read(fd_in, block.data(), block.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                int err = errno;
                ::unlink(new_path);
                erreur_fatale(std::string("Problem in reading file ") + old_path + " (" + std::strerror(err) +
                              "); " + old_path + " is left unchanged");
            }
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(fd_out, block.data() + done, n - done);
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    copy_failed(old_path, new_path, errno);
                }
                done += w;
            }
        }
        if (n == 0)
            break;
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        copy_failed(old_path, new_path, errno);
    rremove(old_path);
}

void date(char *text)
{
    std::time_t now = std::time(nullptr);
    std::tm t = *std::localtime(&now);
    std::sprintf(text, "%s %d %s %d at %d hours %d", Jour[t.tm_wday], t.tm_mday, Mois[t.tm_mon], t.tm_year + 1900,
                 t.tm_hour, t.tm_min);
}

void date_fichier(const char *path, char *text)
{
    struct stat st;
    if (::stat(path, &st) != 0) {
        text[0] = '\0';
        return;
    }
    std::tm t = *std::localtime(&st.st_mtime);
    std::sprintf(text, "%d %s %d at %d hours %d", t.tm_mday, Mois[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min);
}

char *strupr(char *text)
{
    for (char *p = text; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    return text;
}

char *strlwr(char *text)
{
    for (char *p = text; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
    return text;
}

char *strrev(char *text)
{
    std::reverse(text, text + std::strlen(text));
    return text;
}

static signed char lower_signed(char c)
{
    signed char s = static_cast<signed char>(c);
    return (s >= 'A' && s <= 'Z') ? static_cast<signed char>(s - 'A' + 'a') : s;
}

int stricmp(const char *a, const char *b)
{
    for (;; a++, b++) {
        if (!*a)
            return *b ? -1 : 0;
        if (!*b)
            return 1;
        signed char ca = lower_signed(*a), cb = lower_signed(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

bool match_name(const char *pattern, const char *name)
{
    return ::fnmatch(pattern, name, FNM_PERIOD) == 0;
}

// The names of the directory that match one of the space-separated patterns,
// in the order the directory gives them; with regular_only, only regular
// files and links to them (the entry's type read from the listing, a name
// looked at only when the listing does not tell: a link, or a file system
// that gives no types).
static std::vector<std::string> list_matching(const char *dir, const char *patterns, bool regular_only = false)
{
    std::vector<std::string> pats;
    for (const char *p = patterns; *p;) {
        const char *sp = std::strchr(p, ' ');
        size_t len = sp ? size_t(sp - p) : std::strlen(p);
        if (len)
            pats.emplace_back(p, len);
        p += len;
        if (*p == ' ')
            p++;
    }
    std::vector<std::string> names;
    DIR *d = ::opendir(*dir ? dir : ".");
    if (!d)
        return names;
    while (struct dirent *e = ::readdir(d)) {
        bool matches = false;
        for (const std::string &pat : pats)
            if (match_name(pat.c_str(), e->d_name)) {
                matches = true;
                break;
            }
        if (!matches)
            continue;
        if (regular_only && e->d_type != DT_REG) {
            struct stat st;
            if ((e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 ||
                !S_ISREG(st.st_mode))
                continue;
        }
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

int compte_nb_file(const char *dir, const char *patterns)
{
    return int(list_matching(dir, patterns).size());
}

void read_name_file(const char *dir, const char *patterns, char **names, int *count)
{
    std::vector<std::string> found = list_matching(dir, patterns);
    *count = int(found.size());
    if (found.empty())
        return;
    for (std::string &n : found)
        if (n.size() > NAME_SLOT - 1)
            n.resize(NAME_SLOT - 1);
    std::sort(found.begin(), found.end()); // byte order: std::string compares as unsigned char
    char *block = static_cast<char *>(std::calloc(found.size(), NAME_SLOT));
    if (!block)
        erreur_fatale("Insufficient available memory (filename)");
    for (size_t i = 0; i < found.size(); i++)
        std::memcpy(block + i * NAME_SLOT, found[i].c_str(), found[i].size() + 1);
    *names = block;
}

std::vector<std::string> list_regular_file(const char *dir, const char *patterns)
{
    std::vector<std::string> found = list_matching(dir, patterns, true);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace narv
