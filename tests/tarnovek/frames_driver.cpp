// frames_driver: runs tarnovek's systematic frames and species-group files on
// the data tree of NARV and NARVEXE, for the tests (screens with
// GRX_DRIVER=memory), and prints what they gave.
//
//   frames_driver list           read_all_frame: the frames listed
//   frames_driver read NAME      read_frame on frame NAME: the group table
//   frames_driver tree PATH      read_frame_FRA on the file PATH: each group
//                                and the index of its parent
//   frames_driver groups ALI     read_FRA_NOM, ALI of dir_SEQ read as in a batch
//                                run, then read_file_nom_groupe: each sequence's group
//   frames_driver start          in the window: read_FRA_NOM
//   frames_driver choose         in the window: read_FRA_NOM, then choice_frame
//   frames_driver nom            in the window: choice_file_NOM
//
// The window is first filled with grey dots, so the cells that a panel
// blanks show as spaces in the dumps. After a window command one more key is
// read: with the keys used up, that read writes the last dump and ends the
// process with status 3.
#include "tarnovek.h"
#include "../support/dots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace narv;

static void open_dotted_window()
{
    open_window("frames driver");
    fill_with_dots();
}

static void print_state()
{
    std::printf("frame %s\nnom %s\ncol %s\n", file_frame[no_frame].c_str(), file_NOM.c_str(), file_COL.c_str());
}

static void print_groups()
{
    std::printf("groups %d:", nb_groupe);
    for (const std::string &g : groupe)
        std::printf(" [%s]", g.c_str());
    std::printf("\n");
}

static void print_ref()
{
    std::string path = std::string(dir_DATA) + "korda.ref";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        std::printf("no korda.ref\n");
        return;
    }
    std::printf("korda.ref:\n");
    int c;
    while ((c = std::getc(f)) != EOF)
        std::putchar(c);
    std::fclose(f);
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: frames_driver list | read NAME | groups ALI | start | choose | nom\n", stderr);
        return 2;
    }
    const std::string cmd = argv[1];
    init_dir();
    read_config_qor();
    if (cmd == "list") {
        read_all_frame();
        std::printf("frames %d:", nb_frame);
        for (const std::string &f : file_frame)
            std::printf(" %s", f.c_str());
        std::printf("\n");
        return 0;
    }
    if (cmd == "tree" && argc == 3) {
        read_frame_FRA(argv[2]);
        for (size_t g = 0; g < groupe.size(); g++)
            std::printf("%s<%d ", groupe[g].c_str(), pere_groupe[g]);
        std::printf("\n");
        return 0;
    }
    if (cmd == "read" && argc == 3) {
        read_all_frame();
        auto at = std::find(file_frame.begin(), file_frame.end(), argv[2]);
        if (at == file_frame.end()) {
            std::printf("%s is not listed\n", argv[2]);
            return 0;
        }
        no_frame = int(at - file_frame.begin());
        read_frame();
        print_groups();
        return 0;
    }
    if (cmd == "groups" && argc == 3) {
        read_FRA_NOM();
        file_ALI = std::string(dir_SEQ) + argv[2];
        read_File_ALI(-1);
        read_file_nom_groupe();
        for (int i = 0; i < nb_spec; i++)
            std::printf("%s -> %d %s\n", ident[i].c_str(), no_groupe[i],
                        no_groupe[i] < int(groupe.size()) ? groupe[no_groupe[i]].c_str() : "?");
        return 0;
    }
    open_dotted_window();
    if (cmd == "start") {
        read_FRA_NOM();
        print_state();
        print_groups();
    } else if (cmd == "choose") {
        read_FRA_NOM();
        choice_frame();
        print_state();
        print_groups();
        print_ref();
    } else if (cmd == "nom") {
        int r = choice_file_NOM();
        std::printf("choice %d\nnom %s\n", r, file_NOM.c_str());
    } else {
        std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
        return 2;
    }
    std::fflush(stdout);
    GrKeyRead();
    return 0;
}
