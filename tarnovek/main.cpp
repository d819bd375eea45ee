// main.cpp: tarnovek's entry, its two run modes and the report channel.
#include "tarnovek.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace narv;

const char banner[] = "tarnovek    Version 3.01   20 October 2005   (putative shared gaps in alignments)";
FILE *sortie;

// The argument with the extension of its last path component made ".ali".
static std::string ali_name(const char *arg)
{
    std::string name = arg;
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.resize(dot);
    return name + ".ali";
}

static void run_batch(const char *arg)
{
    file_ALI = ali_name(arg);
    if (!file_exists(file_ALI.c_str())) {
        std::fprintf(stderr, "\nThis file, %s, does not exist\n\n", file_ALI.c_str());
        std::exit(1);
    }
    lock_file_ALI(-1);
    read_File_ALI(-1);
    compute_stat_position(-1);
    write_file_ALI(-1);
    if (sortie != stdout)
        std::fclose(sortie);
    std::exit(0);
}

// Until the screens exist: an empty frame, one key, and a normal end.
static void run_interactive()
{
    open_window(banner);
    window_hp(1, 1, _nb_line, _nb_col, egacolors[3]);
    GrKeyRead();
    std::exit(0);
}

void choice_redirection()
{
}

int main(int argc, char **argv)
{
    init_dir();
    read_config_qor();
    sortie = ffopen("tarnovek.out", "w");
    if (argc == 2)
        run_batch(argv[1]);
    run_interactive();
}
