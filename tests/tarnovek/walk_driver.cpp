// walk_driver: runs tarnovek's function menu, search walk and site consensus
// in the window on a file of dir_SEQ, for the tests of the search screen (run
// with GRX_DRIVER=memory).
//
//   walk_driver NAME GROUPS ASSIGN fonc         choice_fonc()
//   walk_driver NAME GROUPS ASSIGN walk         parcour_possible()
//   walk_driver NAME GROUPS ASSIGN site S [print]
//                                  the frame, recherche_consensus(S), and imprimer(S)
//   walk_driver NAME GROUPS ASSIGN indels       choice_indel()
//
// NAME is read with read_File_ALI(0) (its summary takes the first key) and
// classified with compute_stat_position(0). GROUPS: group names separated by
// commas, none above another; or a frame's tree line, which begins with "("
// (its group table then as read_frame makes it, "Cupboard" last). ASSIGN:
// the group index of the first sequences, separated by commas; the others
// get the last group. The report channel is
// "tarnovek.out" of the working folder, as at the program's start; with
// WALK_STDOUT set, standard output is that file (or, for "closed-pipe", a
// pipe that nobody reads; for "terminal", a pseudo-terminal whose output is
// copied to terminal.txt at the end) and the report channel. The driver's own lines go
// to standard error; then one more key is read: with the keys used up, that
// read writes the last dump and ends the process with status 3.
#include "tarnovek.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace narv;


static std::vector<std::string> split_commas(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

static std::string shares(const int *pc, size_t n)
{
    std::string out;
    for (size_t k = 0; k < n; k++)
        out += "0123456789a"[pc[k]];
    return out;
}

static void print_state(int s)
{
    std::fprintf(stderr, "site %d nuc %d groups %d del %d groups %d\n", s, nbspecnuc, nbgroupenuc,
                 nb_spec - nbspecnuc, nbgroupedel);
    std::string l1, l2;
    for (int g : no_groupe1)
        l1 += " " + std::to_string(g);
    for (int g : no_groupe2)
        l2 += " " + std::to_string(g);
    std::fprintf(stderr, "list1%s\nlist2%s\nwindow %d %d\n", l1.c_str(), l2.c_str(), debut, fin);
    std::fprintf(stderr, "cons1 [%s]\npc1 [%s]\ncons2 [%s]\npc2 [%s]\n", cons1,
                 shares(pc_cons1, std::strlen(cons1)).c_str(), cons2, shares(pc_cons2, std::strlen(cons2)).c_str());
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fputs("usage: walk_driver NAME GROUPS ASSIGN fonc|walk|site S [print]\n", stderr);
        return 2;
    }
    const std::string cmd = argv[4];
    int terminal = -1; // the pseudo-terminal's side that reads what is printed
    if (const char *out = std::getenv("WALK_STDOUT")) {
        int fds[2];
        int fd = -1;
        if (std::string(out) == "closed-pipe" && ::pipe(fds) == 0) {
            ::close(fds[0]);
            fd = fds[1];
        } else if (std::string(out) == "terminal") {
            terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
                return 2;
            fd = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
            struct termios raw;
            if (fd >= 0 && ::tcgetattr(fd, &raw) == 0) {
                ::cfmakeraw(&raw); // line feeds as they are
                ::tcsetattr(fd, TCSANOW, &raw);
            }
        } else {
            fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (fd < 0 || ::dup2(fd, 1) < 0)
            return 2;
        ::close(fd);
    }
    init_dir();
    read_config_qor();
    std::string message;
    sortie = open_report(&message);
    if (!sortie)
        erreur_fatale(message);
    if (std::getenv("WALK_STDOUT")) {
        std::fclose(sortie);
        sortie = stdout;
    }
    open_window("walk driver");

    file_ALI = argv[1];
    int r = read_File_ALI(0);
    std::fprintf(stderr, "read %d\n", r);
    if (r != 0) {
        GrKeyRead();
        return 0;
    }
    compute_stat_position(0);
    std::fprintf(stderr, "stat %d %d\n", nb_delcom, nb_delrich);
    if (argv[2][0] == '(') {
        FILE *fra = std::fopen("walk_driver.fra", "w");
        if (!fra)
            return 2;
        std::fprintf(fra, "test frame\n%s\n", argv[2]);
        std::fclose(fra);
        read_frame_FRA("walk_driver.fra");
        std::remove("walk_driver.fra");
    } else {
        groupe = split_commas(argv[2]);
        nb_groupe = int(groupe.size());
        pere_groupe.assign(size_t(nb_groupe), -1);
    }
    std::vector<std::string> assign = split_commas(argv[3]);
    no_groupe.assign(size_t(nb_spec), nb_groupe - 1);
    for (size_t j = 0; j < assign.size() && j < size_t(nb_spec); j++)
        no_groupe[j] = std::atoi(assign[j].c_str());

    if (cmd == "fonc") {
        choice_fonc();
        std::fprintf(stderr, "returned\n");
    } else if (cmd == "walk") {
        parcour_possible();
        std::fprintf(stderr, "returned\n");
    } else if (cmd == "indels") {
        choice_indel();
        std::fprintf(stderr, "returned\n");
    } else if (cmd == "site") {
        const int s = std::atoi(argv[5]);
        affich_menu_possible();
        recherche_consensus(s);
        print_state(s);
        if (argc > 6 && std::string(argv[6]) == "print")
            std::fprintf(stderr, "imprimer %d\n", imprimer(s));
    }
    if (terminal >= 0) {
        // What reached the terminal (a small report: the terminal's buffer holds it).
        FILE *copy = std::fopen("terminal.txt", "w");
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while (copy && (n = ::read(terminal, buf, sizeof buf)) > 0)
            std::fwrite(buf, 1, size_t(n), copy);
        if (copy)
            std::fclose(copy);
    }
    GrKeyRead();
    return 0;
}
