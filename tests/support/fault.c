/* fault.c: a library preloaded into a program under test (LD_PRELOAD) that
 * makes one chosen system call fail, to show what the program does when the
 * disk fills up or a rename is refused at that very step.
 *
 *   NARV_FAULT=OP:N[:ERRNO]   the N-th call (from 1) of OP fails with ERRNO
 *                             (a number; EIO when not given)
 *   NARV_FAULT=OP:N:kill      the program is stopped by SIGKILL just before
 *                             its N-th call of OP (term, hup: by SIGTERM,
 *                             SIGHUP, which the program may catch)
 *   NARV_FAULT=OP:N:stop      the program stops itself (SIGSTOP) just before
 *                             its N-th call of OP, and makes the call when it
 *                             is sent SIGCONT: another run can be made to go
 *                             through that very moment
 *   NARV_FAULT_NOMAP=1        no file can be mapped (mmap fails with ENODEV;
 *                             empty: as when not set)
 *   NARV_FAULT_FSTYPE=N       fstatfs says every file system is of type N
 *   NARV_FAULT_LOG=FILE       at exit, one line "OP COUNT" per operation,
 *                             and "fired OP N WHAT" when the fault was made,
 *                             WHAT telling what the descriptor of a write,
 *                             fsync or close was open on: "w" a file open
 *                             for writing, "e" one open for writing that
 *                             this run has written nothing to, "r" a file
 *                             open for reading only, "d" a folder, "t" (an
 *                             open) a file made without a name ("-" for the
 *                             other calls); then
 *                             the record of the files written:
 *                               "renamed-written N"  renames of a file that
 *                                  this run wrote (its flush checked)
 *                               "unflushed N"  those among them renamed while
 *                                  a write of this run was not yet on the
 *                                  disk, each then named on a line
 *                                  "unflushed-file FROM TO"
 *
 * A file is flushed after its last write by an fsync or fdatasync of a
 * descriptor open on it, or by a syncfs of its file system (a sync() flushes
 * every file); a flush that was made to fail flushes nothing. A folder's
 * flush does not count for the files in it. Files are known by device and
 * inode, so a flush through another descriptor of the same file counts.
 *
 * OP is one of: write (write and writev), fsync (fsync, fdatasync and
 * syncfs), rename, link (link and linkat), open (opens that create), fchmod, close, read (read
 * and pread). Only
 * calls on descriptors above 2 are counted for write, read and close, so the
 * messages still reach the standard error stream. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

enum { OP_WRITE, OP_FSYNC, OP_RENAME, OP_LINK, OP_OPEN, OP_FCHMOD, OP_CLOSE, OP_READ, OP_COUNT };
static const char *const op_names[OP_COUNT] = {"write", "fsync", "rename", "link", "open", "fchmod", "close", "read"};

static long counts[OP_COUNT];
static int fault_op = -1;
static long fault_n;
static int fault_errno = EIO;
static int fault_signal; /* stop the program by this signal instead */
static int fired;
static char fired_what = '-';

static void fault_report(void);

__attribute__((constructor)) static void fault_setup(void)
{
    /* a program that ends by quick_exit runs no destructor */
    at_quick_exit(fault_report);
    const char *setting = getenv("NARV_FAULT");
    if (!setting)
        return;
    for (int k = 0; k < OP_COUNT; k++) {
        size_t len = strlen(op_names[k]);
        if (strncmp(setting, op_names[k], len) == 0 && setting[len] == ':') {
            char *end;
            fault_op = k;
            fault_n = strtol(setting + len + 1, &end, 10);
            if (*end == ':') {
                const char *what = end + 1;
                if (strcmp(what, "kill") == 0)
                    fault_signal = SIGKILL;
                else if (strcmp(what, "term") == 0)
                    fault_signal = SIGTERM;
                else if (strcmp(what, "hup") == 0)
                    fault_signal = SIGHUP;
                else if (strcmp(what, "stop") == 0)
                    fault_signal = SIGSTOP;
                else
                    fault_errno = atoi(what);
            }
        }
    }
}

/* ---- the record of the files written: flushed before their rename? ---- */

struct written {
    dev_t dev;
    ino_t ino;
    int dirty; /* a write not yet flushed */
};
static struct written *files;
static size_t n_files, files_room;
/* The record is kept by the threads of the program in turn. */
static pthread_mutex_t record = PTHREAD_MUTEX_INITIALIZER;
static long renamed_written, unflushed;
enum { NAMED_MAX = 16 };
static char *unflushed_names[NAMED_MAX];

static struct written *find_file(dev_t dev, ino_t ino)
{
    for (size_t i = 0; i < n_files; i++)
        if (files[i].dev == dev && files[i].ino == ino)
            return &files[i];
    return NULL;
}

/* After a write to fd: its file, when a regular one, holds text not yet on
 * the disk (unless it was opened for synchronous writes). */
static void note_write(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & (O_SYNC | O_DSYNC)))
        return;
    pthread_mutex_lock(&record);
    struct written *f = find_file(st.st_dev, st.st_ino);
    if (!f) {
        if (n_files == files_room) {
            size_t room = files_room ? 2 * files_room : 64;
            struct written *grown = realloc(files, room * sizeof *grown);
            if (!grown) {
                pthread_mutex_unlock(&record);
                return;
            }
            files = grown;
            files_room = room;
        }
        f = &files[n_files++];
        f->dev = st.st_dev;
        f->ino = st.st_ino;
    }
    f->dirty = 1;
    pthread_mutex_unlock(&record);
}

/* After a successful flush of the file of fd (whole: every file of its file
 * system). */
static void note_flush(int fd, int whole)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    pthread_mutex_lock(&record);
    for (size_t i = 0; i < n_files; i++)
        if (files[i].dev == st.st_dev && (whole || files[i].ino == st.st_ino))
            files[i].dirty = 0;
    pthread_mutex_unlock(&record);
}

/* Before the file st (from) is given the name to (a rename, or a link of a
 * file made without a name): a file of this run named unflushed is recorded. */
static void note_naming(const struct stat *st_from, const char *from, const char *to)
{
    struct stat st = *st_from;
    if (!S_ISREG(st.st_mode))
        return;
    pthread_mutex_lock(&record);
    struct written *f = find_file(st.st_dev, st.st_ino);
    int dirty = f && f->dirty;
    if (f)
        renamed_written++;
    pthread_mutex_unlock(&record);
    if (!dirty)
        return;
    if (unflushed < NAMED_MAX) {
        size_t len = strlen(from) + strlen(to) + 2;
        char *both = malloc(len);
        if (both) {
            snprintf(both, len, "%s %s", from, to);
            unflushed_names[unflushed] = both;
        }
    }
    unflushed++;
}

static void note_rename(const char *from, const char *to)
{
    struct stat st;
    if (lstat(from, &st) == 0)
        note_naming(&st, from, to);
}

/* Before the removal of path: its record goes with its last name (the
 * inode may be given to a new file). */
static void note_unlink(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return;
    /* Also called by a signal's clean-up, which may have come in while this
     * thread keeps the record: the record is then left as it is. */
    if (pthread_mutex_trylock(&record) != 0)
        return;
    struct written *f = find_file(st.st_dev, st.st_ino);
    if (f)
        *f = files[--n_files];
    pthread_mutex_unlock(&record);
}

__attribute__((destructor)) static void fault_report(void)
{
    static int reported; /* once, however the program ends */
    if (reported++)
        return;
    const char *log = getenv("NARV_FAULT_LOG");
    if (!log)
        return;
    long seen[OP_COUNT];
    memcpy(seen, counts, sizeof seen);
    fault_op = fired ? fault_op : -1;
    long n_fired = fired ? fault_n : -1;
    fault_n = -1; /* no fault while the log is written */
    int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    char line[80];
    for (int k = 0; k < OP_COUNT; k++) {
        int n = snprintf(line, sizeof line, "%s %ld\n", op_names[k], seen[k]);
        (void)!write(fd, line, (size_t)n);
    }
    if (fired) {
        int n = snprintf(line, sizeof line, "fired %s %ld %c\n", op_names[fault_op], n_fired, fired_what);
        (void)!write(fd, line, (size_t)n);
    }
    int n = snprintf(line, sizeof line, "renamed-written %ld\nunflushed %ld\n", renamed_written, unflushed);
    (void)!write(fd, line, (size_t)n);
    for (long k = 0; k < unflushed && k < NAMED_MAX; k++)
        if (unflushed_names[k]) {
            (void)!write(fd, "unflushed-file ", 15);
            (void)!write(fd, unflushed_names[k], strlen(unflushed_names[k]));
            (void)!write(fd, "\n", 1);
        }
    close(fd);
}

/* What descriptor fd is open on: 'w', 'e', 'r' or 'd' (see above). */
static char what_of(int fd)
{
    struct stat st;
    int there = fstat(fd, &st) == 0;
    if (there && S_ISDIR(st.st_mode))
        return 'd';
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return 'r';
    if (there && S_ISREG(st.st_mode)) {
        pthread_mutex_lock(&record);
        int written = find_file(st.st_dev, st.st_ino) != NULL;
        pthread_mutex_unlock(&record);
        if (!written)
            return 'e';
    }
    return 'w';
}

/* 1 when this call is the one to fail (errno then set); fd: the descriptor
 * it works on, or -1. The program is stopped here when a signal was asked. */
static int should_fail(int op, int fd)
{
    long seen = __atomic_add_fetch(&counts[op], 1, __ATOMIC_SEQ_CST);
    if (op == fault_op && seen == fault_n) {
        if (fault_signal) {
            raise(fault_signal);
            return 0; /* a caught signal: the call goes on */
        }
        fired = 1;
        fired_what = fd >= 0 ? what_of(fd) : '-';
        errno = fault_errno;
        return 1;
    }
    return 0;
}

#define REAL(name)                                                                                                   \
    static __typeof__(&name) real_##name;                                                                            \
    if (!real_##name)                                                                                                \
    real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void *buf, size_t n)
{
    REAL(write);
    if (fd > 2 && should_fail(OP_WRITE, fd))
        return -1;
    ssize_t done = real_write(fd, buf, n);
    if (done > 0 && fd > 2)
        note_write(fd);
    return done;
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    REAL(writev);
    if (fd > 2 && should_fail(OP_WRITE, fd))
        return -1;
    ssize_t done = real_writev(fd, iov, count);
    if (done > 0 && fd > 2)
        note_write(fd);
    return done;
}

ssize_t read(int fd, void *buf, size_t n)
{
    REAL(read);
    if (fd > 2 && should_fail(OP_READ, fd))
        return -1;
    return real_read(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t offset)
{
    REAL(pread);
    if (fd > 2 && should_fail(OP_READ, fd))
        return -1;
    return real_pread(fd, buf, n, offset);
}

ssize_t pread64(int fd, void *buf, size_t n, off_t offset) __attribute__((alias("pread")));

/* NARV_FAULT_NOMAP set: no file can be mapped (as on a file system that
 * cannot), so that a program that maps big files reads them instead. */
void *mmap(void *addr, size_t n, int prot, int flags, int fd, off_t offset)
{
    REAL(mmap);
    const char *nomap = getenv("NARV_FAULT_NOMAP");
    if (fd >= 0 && nomap && *nomap) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return real_mmap(addr, n, prot, flags, fd, offset);
}

int fsync(int fd)
{
    REAL(fsync);
    if (should_fail(OP_FSYNC, fd))
        return -1;
    int r = real_fsync(fd);
    if (r == 0)
        note_flush(fd, 0);
    return r;
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    if (should_fail(OP_FSYNC, fd))
        return -1;
    int r = real_fdatasync(fd);
    if (r == 0)
        note_flush(fd, 0);
    return r;
}

/* The flush of a whole file system counts as a flush. */
int syncfs(int fd)
{
    REAL(syncfs);
    if (should_fail(OP_FSYNC, fd))
        return -1;
    int r = real_syncfs(fd);
    if (r == 0)
        note_flush(fd, 1);
    return r;
}

void sync(void)
{
    REAL(sync);
    real_sync();
    for (size_t i = 0; i < n_files; i++)
        files[i].dirty = 0;
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    if (should_fail(OP_RENAME, -1))
        return -1;
    note_rename(from, to);
    return real_rename(from, to);
}

int unlink(const char *path)
{
    REAL(unlink);
    note_unlink(path);
    return real_unlink(path);
}

int link(const char *from, const char *to)
{
    REAL(link);
    if (should_fail(OP_LINK, -1))
        return -1;
    return real_link(from, to);
}

/* A link of a file made without a name, through its descriptor or its
 * /proc name, counts as a link and names the file as a rename does. */
int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    REAL(linkat);
    int fd = -1;
    if ((flags & AT_EMPTY_PATH) && from[0] == '\0')
        fd = from_dir;
    else if (strncmp(from, "/proc/self/fd/", 14) == 0)
        fd = atoi(from + 14);
    if (should_fail(OP_LINK, fd))
        return -1;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0)
        note_naming(&st, from, to);
    return real_linkat(from_dir, from, to_dir, to, flags);
}

/* With NARV_FAULT_FSTYPE=N, every file system is said to be of type N (a
 * number: 26985 for NFS), whose files may report a failed write at their close. */
static long forced_fs_type(void)
{
    const char *e = getenv("NARV_FAULT_FSTYPE");
    return e && *e ? strtol(e, NULL, 0) : 0;
}

/* fstatfs and fstatfs64 alike. */
#define FSTATFS_WRAPPER(name, type)                                                                                  \
    int name(int fd, struct type *fs)                                                                                \
    {                                                                                                                \
        REAL(name);                                                                                                  \
        int r = real_##name(fd, fs);                                                                                 \
        long forced = forced_fs_type();                                                                              \
        if (r == 0 && forced)                                                                                        \
            fs->f_type = forced;                                                                                     \
        return r;                                                                                                    \
    }

FSTATFS_WRAPPER(fstatfs, statfs)
FSTATFS_WRAPPER(fstatfs64, statfs64)

int fchmod(int fd, mode_t mode)
{
    REAL(fchmod);
    if (should_fail(OP_FCHMOD, fd))
        return -1;
    return real_fchmod(fd, mode);
}

int close(int fd)
{
    REAL(close);
    if (fd > 2 && should_fail(OP_CLOSE, fd)) {
        real_close(fd); /* the descriptor goes all the same, as after EIO */
        errno = fault_errno;
        return -1;
    }
    return real_close(fd);
}

/* open and open64 alike: a creation (O_CREAT, or O_TMPFILE: a file without a
 * name, said "t" when its open is made to fail) may fail; the mode is there
 * only then. */
#define OPEN_WRAPPER(name)                                                                                           \
    int name(const char *path, int flags, ...)                                                                       \
    {                                                                                                                \
        REAL(name);                                                                                                  \
        mode_t mode = 0;                                                                                             \
        int unnamed = (flags & O_TMPFILE) == O_TMPFILE;                                                              \
        if ((flags & O_CREAT) || unnamed) {                                                                          \
            va_list ap;                                                                                              \
            va_start(ap, flags);                                                                                     \
            mode = (mode_t)va_arg(ap, int);                                                                          \
            va_end(ap);                                                                                              \
            if (should_fail(OP_OPEN, -1)) {                                                                          \
                if (unnamed)                                                                                         \
                    fired_what = 't';                                                                                \
                return -1;                                                                                           \
            }                                                                                                        \
        }                                                                                                            \
        return real_##name(path, flags, mode);                                                                       \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
