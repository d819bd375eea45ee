// gaps.cpp: gap statistics of the columns of the current alignment and the
// removal of the all-gap columns, which rewrites the ALI file and keeps the
// previous contents in a ".bak" file.
//
// Owns delcom and delrich. The rewrite replaces the file in one step (a new
// file beside it renamed over it, the old one kept under the backup name by a
// hard link), so the alignment and its backup are whole at every moment;
// every failure is fatal while the original file is still whole.
#include "tarnovek.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace narv;

std::vector<int> delcom;
int nb_delcom;
std::vector<int> delrich;
int nb_delrich;

constexpr size_t WRITE_BLOCK = 1 << 17;

// Adds to c[col] 1 for each column of the row that holds one of the four
// gap characters. Built for wide vectors too, used where the processor has them.
__attribute__((always_inline)) static inline void count_gaps_in(const unsigned char *row, uint16_t *c, int n,
                                                                unsigned char g0, unsigned char g1,
                                                                unsigned char g2, unsigned char g3)
{
    for (int col = 0; col < n; col++) {
        unsigned char ch = row[col];
        c[col] = uint16_t(c[col] + ((ch == g0) | (ch == g1) | (ch == g2) | (ch == g3)));
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) static void count_gaps_avx2(const unsigned char *row, uint16_t *c, int n,
                                                            unsigned char g0, unsigned char g1, unsigned char g2,
                                                            unsigned char g3)
{
    count_gaps_in(row, c, n, g0, g1, g2, g3);
}
#endif

static void count_gaps(const unsigned char *row, uint16_t *c, int n, unsigned char g0, unsigned char g1,
                       unsigned char g2, unsigned char g3)
{
#if defined(__x86_64__)
    if (cpu_vector_level() == 2)
        return count_gaps_avx2(row, c, n, g0, g1, g2, g3);
#endif
    count_gaps_in(row, c, n, g0, g1, g2, g3);
}

void gap_chars(unsigned char g[4])
{
    // A gap is residue code 0 or a blank (typed, or filled in by the reader):
    // the four characters blank, -, * and $ in both alphabets, compared
    // directly so that the counts run on whole vectors of bytes.
    int k = 0;
    for (int c = 1; c < 256 && k < 4; c++)
        if (c == ' ' || (type_seq ? code_prot(char(c)) : code_arn(char(c))) == 0)
            g[k++] = static_cast<unsigned char>(c);
    for (; k < 4; k++)
        g[k] = g[0];
}

// The statistics panel of the window, over the chooser's list.
constexpr int STAT_TOP = 7, STAT_LEFT = 10, STAT_BOTTOM = 10, STAT_RIGHT = 70;

void stat_position()
{
    delcom.clear();
    delrich.clear();

    // The reader counts the gaps as it stores the rows; rows set otherwise
    // are counted here, row by row, so that the alignment is read once in
    // memory order. The counts fit 16 bits (at most MAX_SPEC).
    std::vector<uint16_t> counted;
    const uint16_t *count = read_gap_counts();
    if (!count) {
        unsigned char g[4];
        gap_chars(g);
        counted.assign(nb_nuc, 0);
        for (int i = 0; i < nb_spec; i++)
            count_gaps(reinterpret_cast<const unsigned char *>(seq[i]), counted.data(), nb_nuc, g[0], g[1], g[2],
                       g[3]);
        count = counted.data();
    }
    for (int col = 0; col < nb_nuc; col++) {
        if (count[col] == nb_spec)
            delcom.push_back(col);
        else if (2 * count[col] >= nb_spec)
            delrich.push_back(col);
    }
    nb_delcom = int(delcom.size());
    nb_delrich = int(delrich.size());
}

void affich_stat_position(int mode)
{
    if (mode == -1) {
        std::fprintf(stderr, "There are %d gaps shared by all the species\n", nb_delcom);
        return;
    }
    window_hp(STAT_TOP, STAT_LEFT, STAT_BOTTOM, STAT_RIGHT, egacolors[3]);
    _settextcolor(egacolors[7]);
    std::string line = "There are " + std::to_string(nb_delcom) + " gaps shared by all the species";
    _settextposition(2, 3);
    _outtext(line.c_str());
    line = "There are " + std::to_string(nb_delrich) + " sites with more than 50% of gaps";
    _settextposition(3, 3);
    _outtext(line.c_str());
}

void compute_stat_position(int mode)
{
    stat_position();
    affich_stat_position(mode);
}

// Moves n bytes from from to to, an earlier place (to < from, the ranges may
// overlap), sixteen bytes at a time. Each piece is loaded before anything
// that could overwrite it is stored; made for the short runs of compact_row,
// where a call to memmove for each run costs more than its bytes.
static inline void move_left(char *to, const char *from, size_t n)
{
    char a[16], b[16];
    if (n >= 16) {
        std::memcpy(b, from + n - 16, 16);
        for (size_t k = 0; k + 16 <= n; k += 16) {
            std::memcpy(a, from + k, 16);
            std::memcpy(to + k, a, 16);
        }
        std::memcpy(to + n - 16, b, 16);
    } else if (n >= 8) {
        std::memcpy(a, from, 8);
        std::memcpy(b, from + n - 8, 8);
        std::memcpy(to, a, 8);
        std::memcpy(to + n - 8, b, 8);
    } else {
        for (size_t k = 0; k < n; k++)
            to[k] = from[k];
    }
}

// A row loses the columns of delcom in one pass: the runs between two
// removed columns move left. Same result as deleting them one at a time from
// the last. Returns the new length (nb_nuc - nb_delcom).
static size_t compact_row(char *row)
{
    if (nb_delcom == 0)
        return size_t(nb_nuc);
    size_t out = size_t(delcom[0]);
    for (int k = 0; k < nb_delcom; k++) {
        size_t from = size_t(delcom[k]) + 1;
        size_t to = k + 1 < nb_delcom ? size_t(delcom[k + 1]) : size_t(nb_nuc);
        move_left(row + out, row + from, to - from);
        out += to - from;
    }
    row[out] = '\0';
    return out;
}

// The path with the extension of its file name (from the last dot after the
// last slash) replaced by ext; a name without a dot gets ext appended.
static std::string with_extension(const std::string &path, const char *ext)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

// The alignment held by this run: an exclusive lock on the file itself, kept
// until the rewrite is done (interactive) or the program ends (batch).
static int lock_fd = -1;
static std::string lock_path;
static struct stat lock_stat; // the file locked, as it was when the lock was taken

static bool same_stat(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether st is the status of the alignment as it was read: the same file,
// of the same size, not modified since.
static bool as_read(const struct stat &st)
{
    return same_stat(st, stat_ALI) && st.st_size == stat_ALI.st_size &&
           st.st_mtim.tv_sec == stat_ALI.st_mtim.tv_sec && st.st_mtim.tv_nsec == stat_ALI.st_mtim.tv_nsec;
}

// The new text, written through one large buffer; the rows go out from
// where they are in memory (gathered writes), the other lines through the
// buffer. Any failed write removes the temporary file and ends the program
// before the alignment is touched.
struct tmp_writer {
    new_file &file;
    byte_block buf;
    size_t used;
    size_t mark;             // start of the bytes of buf not yet in parts
    std::vector<iovec> parts; // what the next write sends, in order
};

constexpr size_t MAX_PARTS = 1024; // pieces of one gathered write (the system's least IOV_MAX)

// Sends every part in order, resuming after short writes.
static void flush(tmp_writer &w)
{
    if (w.used > w.mark)
        w.parts.push_back({w.buf.data() + w.mark, w.used - w.mark});
    iovec *part = w.parts.data();
    size_t left = w.parts.size();
    while (left > 0) {
        ssize_t done = ::writev(w.file.fd, part, int(std::min(left, MAX_PARTS)));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            new_file_failed(w.file, errno);
        }
        size_t n = size_t(done);
        while (left > 0 && n >= part->iov_len) {
            n -= part->iov_len;
            part++;
            left--;
        }
        if (left > 0) {
            part->iov_base = static_cast<char *>(part->iov_base) + n;
            part->iov_len -= n;
        }
    }
    w.parts.clear();
    w.used = w.mark = 0;
}

static void put(tmp_writer &w, const char *p, size_t n)
{
    while (n > 0) {
        if (w.used == w.buf.size())
            flush(w);
        size_t k = std::min(n, w.buf.size() - w.used);
        std::memcpy(w.buf.data() + w.used, p, k);
        w.used += k;
        p += k;
        n -= k;
    }
}

// n bytes at p, which stay as they are until the next flush, sent from there.
static void put_in_place(tmp_writer &w, const char *p, size_t n)
{
    if (n == 0)
        return;
    if (w.used > w.mark)
        w.parts.push_back({w.buf.data() + w.mark, w.used - w.mark});
    w.mark = w.used;
    w.parts.push_back({const_cast<char *>(p), n});
    if (w.parts.size() + 1 >= MAX_PARTS)
        flush(w);
}

// The new text: the lines of the file read other than its sequence lines,
// as they were, with the rows in memory, without the removed columns, in
// place of the sequence lines.
static void write_rows(new_file &file)
{
    // A small file's text fits a buffer of its size, taken from the heap.
    tmp_writer w{file, byte_block(std::min(WRITE_BLOCK, size_t(stat_ALI.st_size) + 64)), 0, 0, {}};
    rows_changed();
    for (int i = 0; i < nb_spec; i++) {
        std::string_view other = ali_other_text(i);
        put(w, other.data(), other.size());
        // Compacted here, while the row is written, so that it is read once.
        size_t len = compact_row(seq[i]);
        put_in_place(w, seq[i], len);
        put(w, "\n", 1);
    }
    // What follows the last sequence line (comment lines) stays after it.
    std::string_view rest = ali_other_text(nb_spec);
    put(w, rest.data(), rest.size());
    flush(w);
}

// A big file's rows left in it by the reader (a batch run) are written from
// there, without the removed columns and blank-filled to the alignment's
// length as a kept row is: the rows take no memory of their own, which the
// system would have to clear page by page first (most of a big file's time),
// and the text is byte for byte the one written from kept rows. The file must
// be as it was read: one changed (or cut short) since is not rewritten.
struct file_rewrite {
    tmp_writer *w = nullptr;
    const std::vector<file_row> *rows = nullptr;
    std::vector<std::pair<size_t, size_t>> runs; // the columns kept, [from, to)
    size_t width = 0;                            // of a row written, with its line feed
};

static void write_file_row(file_rewrite &r, const file_row &row, int i)
{
    tmp_writer &w = *r.w;
    std::string_view other = ali_other_text(i);
    put(w, other.data(), other.size());
    if (w.buf.size() - w.used < r.width)
        flush(w);
    char *const start = w.buf.data() + w.used;
    char *out = start;
    const size_t len = row.len;
    for (const auto &[from, to] : r.runs) {
        if (from < len) {
            size_t n = std::min(to, len) - from;
            move_left(out, row.text + from, n);
            out += n;
        }
        if (to > len) {
            size_t blanks = to - std::max(from, len);
            std::memset(out, ' ', blanks);
            out += blanks;
        }
    }
    if (row.lower)
        for (char *c = start; c < out; c++)
            *c = char(*c - ((*c >= 'a' && *c <= 'z') ? 'a' - 'A' : 0));
    *out++ = '\n';
    w.used = size_t(out - w.buf.data());
}

static void write_from_file(new_file &file, const std::vector<file_row> &rows, const std::string &ali,
                            const std::string &unchanged)
{
    file_rewrite r;
    r.rows = &rows;
    size_t from = 0;
    for (int col : delcom) {
        if (size_t(col) > from)
            r.runs.emplace_back(from, size_t(col));
        from = size_t(col) + 1;
    }
    if (size_t(nb_nuc) > from)
        r.runs.emplace_back(from, size_t(nb_nuc));
    r.width = size_t(nb_nuc - nb_delcom) + 1;
    tmp_writer w{file, byte_block(std::max(WRITE_BLOCK, r.width)), 0, 0, {}};
    r.w = &w;
    int cut = mapped_guard(
        [](void *p) {
            file_rewrite &r = *static_cast<file_rewrite *>(p);
            for (size_t i = 0; i < r.rows->size(); i++)
                write_file_row(r, (*r.rows)[i], int(i));
        },
        &r);
    struct stat now;
    if (cut != 0 || lock_fd < 0 || ::fstat(lock_fd, &now) != 0 || !as_read(now))
        erreur_fatale("Problem in reading file " + ali + " (it has changed since it was read)" + unchanged);
    std::string_view rest = ali_other_text(nb_spec);
    put(w, rest.data(), rest.size());
    flush(w);
}

static void write_tmp(new_file &file, const std::string &ali, const std::string &unchanged)
{
    if (const std::vector<file_row> *rows = rows_in_file_ALI())
        write_from_file(file, *rows, ali, unchanged);
    else
        write_rows(file);
}

// ---- one run at a time on one alignment ----

int lock_file_ALI(int mode)
{
    std::string path = path_ALI(mode);
    if (lock_fd >= 0 && lock_path == path)
        return 0;
    unlock_file_ALI();
    for (;;) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno; // the reader says why
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) { // a file system without locks
                ::close(fd);
                return 0;
            }
            if (mode == -1)
                std::fprintf(stderr, "The file %s is being rewritten by another run: waiting for it to end\n",
                             shown_text(path).c_str());
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
                ;
        }
        // The other run may have put a new file under the name meanwhile:
        // that one is locked instead.
        struct stat a, b;
        if (::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && same_stat(a, b)) {
            lock_fd = fd;
            lock_path = path;
            lock_stat = a;
            return 0;
        }
        ::close(fd);
    }
}

int held_file_ALI(const char *path, const struct stat **st)
{
    *st = nullptr;
    if (lock_fd < 0 || lock_path != path || !S_ISREG(lock_stat.st_mode))
        return -1;
    // The lock's own descriptor (opened without blocking, which a regular
    // file ignores): the file read is the one locked, whatever the name has
    // come to hold since.
    *st = &lock_stat;
    return lock_fd;
}

void unlock_file_ALI()
{
    if (lock_fd >= 0)
        ::close(lock_fd);
    lock_fd = -1;
    lock_path.clear();
}

// The file that the name ali leads to: ali itself, or the real path of the
// file a link of that name leads to; false (errno set) when a link's file
// cannot be found.
static bool alignment_target(const std::string &ali, std::string *target, struct stat *seen = nullptr,
                             bool *seen_ok = nullptr)
{
    *target = ali;
    struct stat st;
    const bool there = ::lstat(ali.c_str(), &st) == 0;
    if (!there || !S_ISLNK(st.st_mode)) {
        if (seen_ok) {
            *seen_ok = there;
            *seen = st;
        }
        return true;
    }
    char *real = ::realpath(ali.c_str(), nullptr);
    if (!real)
        return false;
    *target = real;
    std::free(real);
    return true;
}

std::string backup_name_ALI(int mode)
{
    // The backup of a link stands beside the file that the link leads to.
    std::string ali = path_ALI(mode), target;
    if (alignment_target(ali, &target) && target != ali)
        return with_extension(target, ".bak");
    return with_extension(file_ALI, ".bak");
}

void write_file_ALI(int mode)
{
    std::string ali = path_ALI(mode);
    // A link: the alignment it leads to is rewritten, its backup beside it,
    // and the link stays.
    std::string target;
    struct stat st;
    bool seen = false; // st: the alignment's status, when it is no link
    if (!alignment_target(ali, &target, &st, &seen)) {
        int err = errno;
        erreur_fatale("Problem in opening file " + ali + " (" + std::strerror(err) + "); nothing has "
                      "been changed");
    }
    std::string bak = with_extension(target, ".bak");
    std::string unchanged = "; " + ali + " is left unchanged";
    if (bak == target)
        erreur_fatale("The file " + ali + " cannot be rewritten: its backup would have the same name; nothing "
                      "has been changed");
    // Another run of the program rewriting the same file is waited for; a
    // file changed since it was read is not rewritten from the old reading.
    if (!seen || lock_fd < 0 || lock_path != ali) {
        lock_file_ALI(mode);
        seen = ::stat(target.c_str(), &st) == 0;
    }
    if (!seen || !as_read(st))
        erreur_fatale("Problem in reading file " + ali + " (it has changed since it was read)" + unchanged);

    if (mode == 0) {
        window_hp(8, 30, 10, 50, egacolors[14]);
        _settextposition(2, 3);
        _outtext("NOW WRITING");
    }
    new_file file;
    new_file_open(file, target, unchanged, &st);
    write_tmp(file, ali, unchanged);
    // The backup's name is given before the new text is flushed and made
    // durable after it: on a journaled file system the flush of the text
    // commits the backup's link with it, and the folder's flush that follows
    // finds little left to do. Either name holds a whole file at every moment.
    backup_file(target, bak, unchanged, lock_fd, &lock_stat);
    new_file_sync(file);
    if (int err = sync_folder(bak)) {
        new_file_abandon(file);
        erreur_fatale(folder_sync_problem(bak, err) + unchanged + " (and copied to " + bak + ")");
    }
    file.unchanged = unchanged + " (and copied to " + bak + ")";
    new_file_commit(file);
    if (mode == 0)
        unlock_file_ALI();
}
