// redirection.cpp: the report channel, the stream that the site reports of
// the search go to: the report file "tarnovek.out" of the current folder or
// the standard output ("Printer"), switched by the F5 menu of the chooser.
//
// Only the window's session has a report: a batch run never opens it. A
// report that holds entries is emptied only after a question, at the start
// and on the way back from the printer, which keeps them unless told
// otherwise. A report file of its own is emptied in place, so that another
// session writing it goes on writing the file of that name; a link of the
// name is replaced by a new report, never written through. The report is
// open for appending, and each entry goes in whole (cut back to its start
// when a write fails), so that two sessions of one folder may share it.
#include "tarnovek.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace narv;

FILE *sortie;

static const char report_question[] = "The report file tarnovek.out holds entries. Empty it? No keeps them and "
                                      "adds the new entries after them";

// The descriptor as a report stream, open for appending; nullptr with the
// message (and the descriptor closed) when no stream can be made.
static FILE *report_stream(int fd, std::string *message)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, (flags | O_APPEND) & ~O_NONBLOCK);
    FILE *report = ::fdopen(fd, "a");
    if (!report) {
        *message = std::string("Problem in opening file tarnovek.out (") + std::strerror(errno) + ")";
        ::close(fd);
    }
    return report;
}

FILE *open_report(std::string *message)
{
    // Named at once (the entries are written as the search goes) and made
    // beside its name: a link called "tarnovek.out" is replaced, and the
    // file it leads to stays as it was.
    new_file f;
    if (new_file_try(f, "tarnovek.out", unchanged_text("tarnovek.out"), message) != 0)
        return nullptr;
    int fd = new_file_name_now(f, message);
    if (fd < 0)
        return nullptr;
    return report_stream(fd, message);
}

// "tarnovek.out" when it is a regular file of its own name (not a link),
// open for writing, its status in *st; -1 otherwise (errno says why).
static int open_report_file(struct stat *st)
{
    struct stat named;
    if (::lstat("tarnovek.out", &named) != 0)
        return -1;
    if (!S_ISREG(named.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    int fd = ::open("tarnovek.out", O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_ino != named.st_ino || st->st_dev != named.st_dev) {
        ::close(fd);
        errno = EEXIST; // changed between the two looks
        return -1;
    }
    return fd;
}

// The report that holds entries, kept: the new entries follow them.
static FILE *report_kept(std::string *message)
{
    struct stat st;
    int fd = open_report_file(&st);
    if (fd < 0) {
        *message = std::string("Problem in opening file tarnovek.out (") + std::strerror(errno) + ")";
        return nullptr;
    }
    return report_stream(fd, message);
}

// The report emptied: a file of its own is cut to nothing where it stands;
// anything else (no file, a link, a file of more than one name, a file this
// user may not write) is left to open_report, which replaces it or says why
// it cannot.
static FILE *report_emptied(std::string *message)
{
    struct stat st;
    int fd = open_report_file(&st);
    if (fd >= 0) {
        if (st.st_nlink == 1 && ::ftruncate(fd, 0) == 0)
            return report_stream(fd, message);
        ::close(fd);
    }
    return open_report(message);
}

// True when "tarnovek.out" is a regular file of that name with entries in it.
static bool report_holds_entries()
{
    struct stat st;
    return ::lstat("tarnovek.out", &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void start_report()
{
    // Escape keeps the entries too: the report is never emptied unasked.
    bool empty = !report_holds_entries() || confirme_lines(report_question, 7) == 0;
    std::string message;
    sortie = empty ? report_emptied(&message) : report_kept(&message);
    if (!sortie)
        erreur_fatale(message);
}

void choice_redirection()
{
    static const char items[2][18] = {"Printer", "File tarnovek.out"};
    const int current = sortie != stdout ? 1 : 0;
    const int choice = _choice_option(7, current, 2, items[0], 18);
    if (choice < 0 || choice == current)
        return;
    if (choice == 0) {
        // Every entry is flushed when written: nothing is left to lose here.
        std::fclose(sortie);
        sortie = stdout;
        return;
    }
    // A report that holds entries written before the switch to the printer
    // is emptied only when the user says so; No keeps them and the new
    // entries follow. Only a file of that name is kept so: a link is
    // replaced by a new report, never written through.
    bool empty = true;
    if (report_holds_entries()) {
        int answer = confirme_lines(report_question, 7);
        if (answer < 0)
            return;
        empty = answer == 0;
    }
    std::string message;
    FILE *report = empty ? report_emptied(&message) : report_kept(&message);
    if (report)
        sortie = report;
    else
        affich_avert(message.c_str(), 9); // the printer stays
}

int report_follow_name(std::string *notice)
{
    if (!sortie || sortie == stdout)
        return 0;
    struct stat open_st, named;
    if (::fstat(fileno(sortie), &open_st) == 0 && ::lstat("tarnovek.out", &named) == 0 &&
        open_st.st_ino == named.st_ino && open_st.st_dev == named.st_dev)
        return 0;
    // Removed, renamed or replaced since it was opened (another program,
    // another session's start): the entries go to the file of that name
    // now, added to what it holds, or to a new one.
    std::string message;
    FILE *report = report_holds_entries() ? report_kept(&message) : report_emptied(&message);
    *notice = "The report file tarnovek.out was removed or replaced by another program: the entries printed before "
              "are not in the present tarnovek.out";
    if (!report) {
        *notice += "; " + message + ": this entry is not printed";
        return -1;
    }
    std::fclose(sortie);
    sortie = report;
    *notice += "; this entry and the next ones are added to it";
    return 1;
}

int write_report(const std::string &entry)
{
    // A printer pipe that has gone away is a failed write like any other,
    // not the end of the program.
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    int err = 0;
    if (sortie == stdout) {
        // Each entry stands on its own: an earlier failure does not count against it.
        std::clearerr(sortie);
        errno = 0;
        size_t written = std::fwrite(entry.data(), 1, entry.size(), sortie);
        int flushed = std::fflush(sortie);
        err = written == entry.size() && flushed == 0 && !std::ferror(sortie) ? 0 : errno != 0 ? errno : EIO;
    } else {
        // One write of the whole entry at the end of the file, held against
        // the other sessions' entries meanwhile; what a failed write has
        // left of the entry (a full disk) is cut off again.
        const int fd = fileno(sortie);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        bool held = ::fcntl(fd, F_OFD_SETLKW, &whole) == 0;
        off_t start = ::lseek(fd, 0, SEEK_END);
        const char *p = entry.data();
        size_t left = entry.size();
        while (left > 0) {
            ssize_t done = ::write(fd, p, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                err = done < 0 ? errno : EIO;
                break;
            }
            p += done;
            left -= size_t(done);
        }
        if (err != 0 && start >= 0 && left < entry.size())
            (void)!::ftruncate(fd, start);
        if (held) {
            whole.l_type = F_UNLCK;
            ::fcntl(fd, F_OFD_SETLK, &whole);
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
    return err;
}
