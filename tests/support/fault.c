/* fault.c: a library preloaded into a program under test (LD_PRELOAD) that
 * makes one chosen system call fail, to show what the program does when the
 * disk fills up or a rename is refused at that very step.
 *
 *   NARV_FAULT=OP:N[:ERRNO]   the N-th call (from 1) of OP fails with ERRNO
 *                             (a number; EIO when not given)
 *   NARV_FAULT=OP:N:kill      the program is stopped by SIGKILL just before
 *                             its N-th call of OP (term, hup: by SIGTERM,
 *                             SIGHUP, which the program may catch)
 *   NARV_FAULT_LOG=FILE       at exit, one line "OP COUNT" per operation,
 *                             and "fired OP N WHAT" when the fault was made,
 *                             WHAT telling what the descriptor of a write,
 *                             fsync or close was open on: "w" a file open
 *                             for writing, "r" a file open for reading only,
 *                             "d" a folder ("-" for the other calls)
 *
 * OP is one of: write (write and writev), fsync (fsync and syncfs), rename,
 * link, open (opens that create), fchmod, close, read. Only calls on
 * descriptors above 2 are counted for write, read and close, so the messages
 * still reach the standard error stream. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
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

__attribute__((constructor)) static void fault_setup(void)
{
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
                else
                    fault_errno = atoi(what);
            }
        }
    }
}

__attribute__((destructor)) static void fault_report(void)
{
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
    close(fd);
}

/* What descriptor fd is open on: 'w', 'r' or 'd' (see above). */
static char what_of(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return 'd';
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? 'w' : 'r';
}

/* 1 when this call is the one to fail (errno then set); fd: the descriptor
 * it works on, or -1. The program is stopped here when a signal was asked. */
static int should_fail(int op, int fd)
{
    counts[op]++;
    if (op == fault_op && counts[op] == fault_n) {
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
    return real_write(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    REAL(writev);
    if (fd > 2 && should_fail(OP_WRITE, fd))
        return -1;
    return real_writev(fd, iov, count);
}

ssize_t read(int fd, void *buf, size_t n)
{
    REAL(read);
    if (fd > 2 && should_fail(OP_READ, fd))
        return -1;
    return real_read(fd, buf, n);
}

int fsync(int fd)
{
    REAL(fsync);
    if (should_fail(OP_FSYNC, fd))
        return -1;
    return real_fsync(fd);
}

/* The flush of a whole file system counts as a flush. */
int syncfs(int fd)
{
    REAL(syncfs);
    if (should_fail(OP_FSYNC, fd))
        return -1;
    return real_syncfs(fd);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    if (should_fail(OP_RENAME, -1))
        return -1;
    return real_rename(from, to);
}

int link(const char *from, const char *to)
{
    REAL(link);
    if (should_fail(OP_LINK, -1))
        return -1;
    return real_link(from, to);
}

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

/* open and open64 alike: a creation may fail; the mode is there only with O_CREAT. */
#define OPEN_WRAPPER(name)                                                                                           \
    int name(const char *path, int flags, ...)                                                                       \
    {                                                                                                                \
        REAL(name);                                                                                                  \
        mode_t mode = 0;                                                                                             \
        if (flags & O_CREAT) {                                                                                       \
            va_list ap;                                                                                              \
            va_start(ap, flags);                                                                                     \
            mode = (mode_t)va_arg(ap, int);                                                                          \
            va_end(ap);                                                                                              \
        }                                                                                                            \
        if ((flags & O_CREAT) && should_fail(OP_OPEN, -1))                                                           \
            return -1;                                                                                               \
        return real_##name(path, flags, mode);                                                                       \
    }

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
