// avert.cpp: the run mode, the input name, the one route of warnings and the
// panels that show a conversion at work and its result.
#include "kestrovane.h"

using namespace narv;

const char banner[] =
    "kestrovane      Version 2.00     25 August 2004    (phylogeny program outputs for the suite)";
unsigned char drap_interact;
std::string file_PHYLIP;

int nb_avert;

void avertir(const std::string &message, const std::string &detail)
{
    if (drap_interact) {
        affich_avert((detail.empty() ? message : message + "\n" + detail).c_str(), 10);
    } else {
        ++nb_avert;
        std::fputs(shown_text(message).c_str(), stderr);
        std::fputc('\n', stderr);
        if (!detail.empty()) {
            std::fputs(shown_text(detail).c_str(), stderr);
            std::fputc('\n', stderr);
        }
    }
}

thread_local kept_warnings *warnings_kept;

void warn(const std::string &message, const std::string &detail)
{
    if (warnings_kept)
        warnings_kept->emplace_back(message, detail);
    else
        avertir(message, detail);
}

void progress_panel(const char *text)
{
    window_hp(11, 30, 13, 50, egacolors[14]);
    _settextcolor(egacolors[14]);
    _settextposition(2, 3);
    _outtext(text);
}

void progress_panel_off()
{
    _settextwindow(11, 30, 13, 50);
    _clearscreen(1);
}

void result_panel(const std::string &text, const std::string &written)
{
    window_hp(10, 2, 14, 79, egacolors[3]);
    _settextcolor(egacolors[10]);
    _settextposition(2, 3);
    _outtext(text.c_str());
    if (!written.empty()) {
        // Held to the panel's width, so that it never runs over the line
        // below (the names of long files).
        const size_t room = 74;
        std::string shown = written.size() <= room ? written : written.substr(0, room - 3) + "...";
        _settextcolor(egacolors[15]);
        _settextposition(3, 3);
        _outtext(shown.c_str());
    }
    _settextcolor(egacolors[11]);
    _settextposition(4, 3);
    _outtext("Press any key to continue . . .");
    GrKeyRead();
    _clearscreen(1);
}
