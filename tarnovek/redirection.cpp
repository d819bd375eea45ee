// redirection.cpp: the report channel, the stream that the site reports of
// the search go to: the report file "tarnovek.out" of the current folder or
// the standard output ("Printer"), switched by the F5 menu of the chooser.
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
        sortie = ffopen("tarnovek.out", "w"); // a new, empty report
    }
}
