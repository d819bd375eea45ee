// main.cpp: kestrovane's entry: the run mode, and the conversion that the
// input name calls for.
#include "kestrovane.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

using namespace narv;

// The batch run of one file: its conversion, then the end of the process,
// with status 1 after a warning.
[[noreturn]] static void convert_file_batch(const char *name)
{
    if (!name_converts(name))
        std::exit(1);
    file_PHYLIP = name;
    convert_file_PHYLIP();
    batch_done(nb_avert > 0 ? 1 : 0);
}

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
        // Batch: each argument routed by what its name contains; a name with
        // both texts goes through both conversions, trees first. Several
        // files: each in turn, in a process of its own, as if alone.
        drap_interact = 0;
        if (argc == 2)
            convert_file_batch(argv[1]);
        batch_run run;
        run.program = "kestrovane";
        run.failed_text = "gave a warning or failed";
        for (int i = 1; i < argc; i++)
            if (batch_child(run, argv[i]))
                convert_file_batch(argv[i]);
        return batch_end(run);
    } catch (const std::bad_alloc &) {
        erreur_fatale_memoire();
    } catch (const std::length_error &) {
        erreur_fatale_memoire();
    }
}
