// redirection.cpp: the report channel, the stream that the site reports of
// the search go to: the report file "tarnovek.out" of the current folder or
// the standard output ("Printer"), switched by the F5 menu of the chooser.
// Back to the file, a report that holds entries is emptied only after a
// question.
#include "tarnovek.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace narv;

FILE *sortie;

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
    FILE *report = ::fdopen(fd, "w");
    if (!report) {
        *message = std::string("Problem in opening file tarnovek.out (") + std::strerror(errno) + ")";
        ::close(fd);
    }
    return report;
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
    } else {
        // A report that holds entries written before the switch to the
        // printer is emptied only when the user says so; No keeps them and
        // the new entries follow. Only a file of that name is kept so: a
        // link is replaced by a new report, never written through.
        struct stat st;
        if (::lstat("tarnovek.out", &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            int answer = confirme_lines("The report file tarnovek.out holds entries. Empty it? No keeps them and "
                                        "adds the new entries after them",
                                        7);
            if (answer < 0)
                return;
            if (answer == 1) {
                int fd = ::open("tarnovek.out", O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                FILE *kept = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
                if (kept) {
                    sortie = kept;
                    return;
                }
                if (fd >= 0)
                    ::close(fd);
                affich_avert((std::string("Problem in opening file tarnovek.out (") + std::strerror(errno) + ")")
                                 .c_str(),
                             9); // the printer stays
                return;
            }
        }
        std::string message;
        FILE *report = open_report(&message); // a new, empty report
        if (report)
            sortie = report;
        else
            affich_avert(message.c_str(), 9); // the printer stays
    }
}
