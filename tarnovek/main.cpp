// main.cpp: tarnovek's entry and its two run modes.
#include "tarnovek.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

using namespace narv;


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

// What the file named in place of name_ALI is, when it exists: the reason
// that it is not processed, and how to have it processed.
static std::string named_file_advice(const std::string &arg, const std::string &name_ALI)
{
    std::string advice = "The file " + arg + " exists, but tarnovek works on the file of the name with the "
                         "extension .ali";
    if (stricmp(arg.c_str(), name_ALI.c_str()) == 0)
        return advice + ", in lower case: rename it " + name_ALI;
    FILE *f = std::fopen(arg.c_str(), "rb");
    int c = f ? std::getc(f) : EOF;
    if (f)
        std::fclose(f);
    if (c == '>')
        return advice + "; " + arg + " looks like an aligned FASTA file: tarnovek --to-ali " + arg +
               " makes " + name_ALI + " from it";
    return advice + " (" + name_ALI + ")";
}

// The batch job: the alignment's columns of gaps alone removed. The report
// is the window's: a batch run neither makes nor empties "tarnovek.out", and
// needs no folder it may write besides the alignment's. When the name given
// is not that of the file processed but names a file too, both are said.
[[noreturn]] static void run_batch(const char *arg)
{
    file_ALI = ali_name(arg);
    const bool other_named = file_ALI != arg && file_exists(arg);
    // (Looked at only when it cannot be opened and locked.)
    if (lock_file_ALI(-1) != 0 && !file_exists(file_ALI.c_str())) {
        std::fprintf(stderr, "\nThis file, %s, does not exist\n", shown_text(file_ALI).c_str());
        if (other_named)
            std::fprintf(stderr, "%s\n", shown_text(named_file_advice(arg, file_ALI)).c_str());
        std::fprintf(stderr, "\n");
        std::exit(1);
    }
    if (other_named)
        std::fprintf(stderr, "The file processed is %s, not %s: tarnovek works on the file of the name with the "
                             "extension .ali\n",
                     shown_text(file_ALI).c_str(), shown_text(arg).c_str());
    // A big file's rows are left where they lie in it: the rewrite takes them
    // from there.
    ali_rows_in_place = true;
    read_File_ALI(-1);
    compute_stat_position(-1);
    write_file_ALI(-1);
    batch_done(0);
}

// The window's screen loop: the chooser, the groups of the chosen alignment,
// its statistics and the function menu, then the chooser again. The program
// ends inside the chooser (Escape and Yes) or by a fatal error.
[[noreturn]] static void run_interactive()
{
    open_window(banner);
    // A new NARV: its folders are made, and said so once (they stay).
    std::vector<std::string> made = make_narv_dirs();
    if (!made.empty()) {
        std::string message = "Made for your data (NARV):";
        for (const std::string &dir : made)
            message += "\n  " + dir;
        message += std::string("\nPut your alignments (.ali files) in ") + dir_SEQ +
                   "; the species-group files and the window settings are kept in " + dir_DATA;
        affich_message(message, 8);
    }
    // No alignment is said before anything is asked of the user.
    init_choice_File();
    read_all_frame();
    read_FRA_NOM();
    // The report only now that the session runs: a start refused before
    // (no frame, a terminal too small) leaves it as it was.
    start_report();
    for (;;) {
        choice_File_ALI();
        read_file_nom_groupe();
        compute_stat_position(0);
        choice_fonc();
    }
}

int main(int argc, char **argv)
{
    // What the memory allowed cannot hold (beyond the alignment's own block,
    // which says its size) ends as a fatal error once the stack is unwound;
    // the alignment being rewritten keeps its name and content.
    try {
        command_line(argc, argv);
        init_dir();
        read_config_qor();
        if (argc == 2)
            run_batch(argv[1]);
        // Several files: each in turn, in a process of its own, as if alone.
        if (argc > 2) {
            batch_run run;
            run.program = "tarnovek";
            run.failed_text = "failed";
            for (int i = 1; i < argc; i++)
                if (batch_child(run, argv[i]))
                    run_batch(argv[i]);
            return batch_end(run);
        }
        run_interactive();
    } catch (const std::bad_alloc &) {
        erreur_fatale_memoire();
    } catch (const std::length_error &) {
        erreur_fatale_memoire();
    }
}
