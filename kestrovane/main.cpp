// main.cpp: kestrovane's entry: the run mode, and the conversion that the
// input name calls for.
#include "kestrovane.h"

#include <new>
#include <stdexcept>

using namespace narv;

int main(int argc, char **argv)
{
    // A file too big for the memory allowed ends as a fatal error, after the
    // stack has released what the conversion held; no output has its name.
    try {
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
    } catch (const std::bad_alloc &) {
        erreur_fatale_memoire();
    } catch (const std::length_error &) {
        erreur_fatale_memoire();
    }
    return nb_avert > 0 ? 1 : 0;
}
