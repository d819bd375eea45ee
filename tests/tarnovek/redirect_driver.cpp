// redirect_driver: runs tarnovek's report-channel menu, for its tests (run
// with GRX_DRIVER=memory).
//
//   redirect_driver N [LINK]
//                        opens "tarnovek.out" as the program does, writes
//                        "before" to the report, then N times runs
//                        choice_redirection() and writes "entry i" to the report;
//                        with LINK, each switch to the printer is followed by
//                        "tarnovek.out" made a symbolic link to LINK (as another
//                        program could do meanwhile)
//
// Each channel chosen is named on standard error; then one more key is read:
// with the keys used up, that read writes the last dump and ends the process
// with status 3.
#include "tarnovek.h"

#include <cstdlib>
#include <unistd.h>

using namespace narv;

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fputs("usage: redirect_driver N [LINK]\n", stderr);
        return 2;
    }
    init_dir();
    read_config_qor();
    std::string message;
    sortie = open_report(&message);
    if (!sortie)
        erreur_fatale(message);
    open_window("redirect driver");
    std::fputs("before\n", sortie);
    std::fflush(sortie);
    for (int i = 1; i <= std::atoi(argv[1]); i++) {
        choice_redirection();
        std::fprintf(stderr, "channel %s\n", sortie == stdout ? "printer" : "file");
        if (argc == 3 && sortie == stdout) {
            ::unlink("tarnovek.out");
            if (::symlink(argv[2], "tarnovek.out") != 0)
                return 2;
        }
        std::fprintf(sortie, "entry %d\n", i);
        std::fflush(sortie);
    }
    GrKeyRead();
    return 0;
}
