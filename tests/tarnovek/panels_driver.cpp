// panels_driver: runs tarnovek's reading, column statistics and rewrite in
// the window on a file of dir_SEQ, for the tests of their panels (run with
// GRX_DRIVER=memory). The screen is first filled with grey dots, so the cells
// that a panel blanks show as spaces in the dumps.
//
//   panels_driver read NAME     read_File_ALI(0)
//   panels_driver stat NAME     the same, then compute_stat_position(0)
//   panels_driver write NAME    the same, then write_file_ALI(0)
//
// Each step prints what it gave; then one more key is read: with the keys
// used up, that read writes the last dump and ends the process with status 3.
#include "tarnovek.h"
#include "../support/dots.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace narv;

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: panels_driver read|stat|write NAME\n", stderr);
        return 2;
    }
    const std::string cmd = argv[1];
    init_dir();
    read_config_qor();
    open_window("panels driver");
    fill_with_dots();

    file_ALI = argv[2];
    int r = read_File_ALI(0);
    std::printf("read %d sequences %d columns %d\n", r, nb_spec, nb_nuc);
    if (r == 0 && cmd != "read") {
        compute_stat_position(0);
        std::printf("stat %d %d\n", nb_delcom, nb_delrich);
        if (cmd == "write") {
            write_file_ALI(0);
            std::printf("written\n");
        }
    }
    std::fflush(stdout);
    GrKeyRead();
    return 0;
}
