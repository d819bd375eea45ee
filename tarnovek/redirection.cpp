// redirection.cpp: the report channel, the stream that the site reports of
// the search go to: the report file "tarnovek.out" of the current folder or
// the standard output ("Printer"), switched by the F5 menu of the chooser.
// Back to the file, a report that holds entries is emptied only after a
// question.
#include "tarnovek.h"

using namespace narv;

FILE *sortie;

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
        // the new entries follow.
        const char *mode = "w";
        struct stat st;
        if (::stat("tarnovek.out", &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            int answer = confirme_lines("The report file tarnovek.out holds entries. Empty it? No keeps them and "
                                        "adds the new entries after them",
                                        7);
            if (answer < 0)
                return;
            if (answer == 1)
                mode = "a";
        }
        sortie = ffopen("tarnovek.out", mode);
    }
}
