// main.cpp: kestrovane's entry: the run mode, and the conversion that the
// input name calls for.
#include "kestrovane.h"

using namespace narv;

int main(int argc, char **argv)
{
    command_line(argc, argv);
    init_dir();
    read_config_qor();
    if (argc < 2) {
        drap_interact = 1;
        open_window(banner);
        choice_file_PHYLIP();
    }
    // Batch: the first argument only, routed by what its name contains; a
    // name with both texts goes through both conversions, trees first.
    drap_interact = 0;
    file_PHYLIP = argv[1];
    convert_file_PHYLIP();
    return nb_avert > 0 ? 1 : 0;
}
