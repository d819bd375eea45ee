// dialog_driver: runs one dialog of the library in the window and prints what
// it returned, for the dialog tests (run with GRX_DRIVER=memory).
//
//   dialog_driver COMMAND ARGS...
//
// "grid TOP DIR PATTERNS" runs a file chooser's grid on DIR ("." for the
// current folder) with tarnovek's key bars: Enter prints the page, the cursor
// and the whole name under it; Escape ends the loop.
//
// Before the dialog the whole screen is filled with grey dots, so the cells
// that a dialog blanks show as spaces in the dumps. After the dialog the
// result is printed and one more key is read: with the keys used up, that
// read writes the last dump and ends the process with status 3.
#include "narv.h"
#include "../support/dots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace narv;

extern char **environ;

namespace {

// The fixed lists of the two programs' launchers.
const char tarnovek_exe[10][9] = {"VELM", "KORDA", "PLIN", "MIRLO", "QUAN",
                                  "FENWI", "SPARLIN", "RUDEL", "GRAVIK", "TESKA"};
const char kestrovane_exe[6][9] = {"sparlin", "plin", "rudel", "zentaro", "velm", "tarnovek"};

[[noreturn]] void usage()
{
    std::fputs("usage: dialog_driver avert|menu|confirme|fin|ecrase|texte|int|float|nom|aide|exe|options ...\n",
               stderr);
    std::exit(2);
}

int arg_int(const char *text)
{
    return std::atoi(text);
}

void print_window()
{
    std::printf("window %d %d %d %d\n", x1_win + 1, y1_win + 1, x2_win + 1, y2_win + 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        usage();
    // The launcher's tests compare the started program's environment with
    // the one this driver was given, before the window layer runs.
    if (std::strcmp(argv[1], "exe") == 0)
        if (FILE *env = std::fopen("env-before.txt", "w")) {
            for (char **e = environ; *e; e++)
                std::fprintf(env, "env %s\n", *e);
            std::fclose(env);
        }
    init_dir();
    read_config_qor();
    open_window("dialog driver");
    fill_with_dots();
    std::string cmd = argv[1];
    int n = argc - 2;
    char **a = argv + 2;

    if (cmd == "avert" && n == 2) {
        affich_avert(a[1], arg_int(a[0]));
        std::printf("returned\n");
    } else if (cmd == "menu" && n >= 3) {
        // menu ROW INITIAL WIDTH ITEM...
        int width = arg_int(a[2]);
        int count = n - 3;
        std::string block(static_cast<size_t>(count * width), '\0');
        for (int i = 0; i < count; i++)
            std::strncpy(&block[static_cast<size_t>(i * width)], a[3 + i], static_cast<size_t>(width - 1));
        std::printf("result %d\n", _choice_option(arg_int(a[0]), arg_int(a[1]), count, block.data(), width));
    } else if (cmd == "confirme" && n == 2) {
        std::printf("result %d\n", confirme(a[1], arg_int(a[0])));
    } else if (cmd == "fin" && n == 1) {
        confirme_fin_prog(arg_int(a[0]));
        std::printf("returned\n");
    } else if (cmd == "ecrase" && n == 2) {
        std::printf("result %d\n", confirme_ecrase_file(a[1], arg_int(a[0])));
    } else if (cmd == "texte" && n == 4) {
        // texte MAX ROW COL INITIAL (on the whole screen)
        int max = arg_int(a[0]);
        std::string storage(std::strlen(a[3]) + static_cast<size_t>(max) + 1, '\0');
        std::memcpy(&storage[0], a[3], std::strlen(a[3]));
        int key = input_texte(&storage[0], max, arg_int(a[1]), arg_int(a[2]));
        std::printf("key %d text [%s]\n", key, storage.c_str());
    } else if (cmd == "int" && n == 5) {
        // int VALUE MIN MAX ROW COL
        int value = arg_int(a[0]);
        int key = input_int(&value, arg_int(a[1]), arg_int(a[2]), arg_int(a[3]), arg_int(a[4]));
        std::printf("key %d value %d\n", key, value);
    } else if (cmd == "float" && n == 5) {
        float value = std::strtof(a[0], nullptr);
        int key = input_float(&value, std::strtof(a[1], nullptr), std::strtof(a[2], nullptr), arg_int(a[3]),
                              arg_int(a[4]));
        std::printf("key %d value %.9g\n", key, static_cast<double>(value));
    } else if (cmd == "nom" && n == 6) {
        // nom PROMPT NAME EXTENSION DIRECTORY MODE ROW; the storage is what
        // the caller must give (15 characters or the given name if longer, a
        // dot, the extension, a terminator), with a guard after it.
        size_t given = std::strlen(a[1]);
        size_t size = (given > 15 ? given : 15) + 1 + std::strlen(a[2]) + 1;
        std::string storage(size + 8, '#');
        std::memcpy(&storage[0], a[1], given + 1);
        int result = saisir_nom_fichier(a[0], &storage[0], a[2], a[3], a[4], arg_int(a[5]));
        std::printf("result %d name [%s]%s\n", result, storage.c_str(),
                    storage.compare(size, 8, "########") == 0 ? "" : " overrun");
        print_window();
    } else if (cmd == "aide" && n == 5) {
        _aide(a[0], arg_int(a[1]), arg_int(a[2]), arg_int(a[3]), arg_int(a[4]));
        std::printf("lines %d per_page %d pages %d\n", nb_aide, nb_line_page, nb_page_aide);
        print_window();
    } else if (cmd == "exe" && n == 2) {
        // exe ROW tarnovek|kestrovane; a report stream with a pending entry
        // and a descriptor without close-on-exec stand for what a program
        // has open when it starts another one.
        FILE *report = std::fopen("report.out", "w");
        if (report)
            std::fputs("pending entry\n", report);
        int extra = dup(2);
        if (std::strcmp(a[1], "tarnovek") == 0)
            choice_autre_exe(arg_int(a[0]), tarnovek_exe[0], 10);
        else
            choice_autre_exe(arg_int(a[0]), kestrovane_exe[0], 6);
        std::printf("returned\n");
        print_window();
        if (extra >= 0)
            close(extra);
    } else if (cmd == "grid" && n == 3) {
        file_grid g;
        g.top = arg_int(a[0]);
        g.dir = std::strcmp(a[1], ".") == 0 ? "" : std::string(a[1]) + "/";
        g.patterns = a[2];
        g.bandeau[0] = "F1:Help F2:Other F3:Frame F4:Groups ESCAPE:Exit";
        g.bandeau[1] = "F1:Help  F2:Other               F8:Next  ESCAPE:Exit";
        g.bandeau[2] = "F1:Help  F2:Other  F7:Previous  F8:Next  ESCAPE:Exit";
        g.bandeau[3] = "F1:Help  F2:Other  F7:Previous           ESCAPE:Exit";
        init_grid(g);
        std::printf("rows %d per_page %d files %d pages %d\n", g.nbline, g.max_file, g.nb_file, g.nb_page);
        affich_bandeau_grid(g);
        affich_all_case_grid(g, g.ic);
        for (int key; (key = read_key_grid(g)) != KEY_ESC;)
            if (key == KEY_ENTER)
                std::printf("enter page %d ic %d name %s\n", g.no_page, g.ic,
                            g.filename[static_cast<size_t>(g.ic)].c_str());
        std::printf("escape\n");
    } else if (cmd == "options" && n == 0) {
        choice_option_window("options title");
        std::printf("settings %d %d %d %d %d\n", _type_font, _gr_size_x, _gr_size_y, _nb_line, _nb_col);
    } else {
        usage();
    }
    std::fflush(stdout);
    GrKeyRead();
    return 0;
}
