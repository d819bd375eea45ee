// pending.cpp: stand-ins for the parts of the library that do not exist yet
// (the dialogs, the fields, the help viewer, the launcher).
// Each is removed from here when its own file is written.
#include "narv.h"

#include <cstdlib>

namespace narv {

[[noreturn]] static void missing(const char *what)
{
    std::fprintf(stderr, "%s: not available in this build\n", what);
    std::exit(1);
}

void choice_option_window(const char *) { missing("choice_option_window"); }
void choice_size_font() { missing("choice_size_font"); }
void save_config_qor() { missing("save_config_qor"); }

void affich_avert(const char *, int) { missing("affich_avert"); }
int _choice_option(int, int, int, const char *, int) { missing("_choice_option"); }
void _color_case_option(const char *, int, int, int) { missing("_color_case_option"); }
int confirme(const char *, int) { missing("confirme"); }
void color_case_confirme(int, int, int) { missing("color_case_confirme"); }
void confirme_fin_prog(int) { missing("confirme_fin_prog"); }
int confirme_ecrase_file(const char *, int) { missing("confirme_ecrase_file"); }

int input_texte(char *, int, int, int) { missing("input_texte"); }
int input_int(int *, int, int, int, int) { missing("input_int"); }
int input_float(float *, float, float, int, int) { missing("input_float"); }
int verif_int(int *, int, int) { missing("verif_int"); }
int verif_float(float *, float, float) { missing("verif_float"); }

int saisir_nom_fichier(const char *, char *, const char *, const char *, const char *, int)
{
    missing("saisir_nom_fichier");
}

void _aide(const char *, int, int, int, int) { missing("_aide"); }
int _affich_page_aide(const char *, int) { missing("_affich_page_aide"); }

void choice_autre_exe(int, const char *, int) { missing("choice_autre_exe"); }

} // namespace narv
