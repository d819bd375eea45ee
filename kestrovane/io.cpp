// io.cpp: names derived from the input name, the line reader shared by the
// three readers and the writer of finished output files.
//
// Lines are read whole, whatever their length. An output file is composed in
// memory and written at once, so that no half-made file is ever left behind
// by a conversion that stops on the way.
#include "kestrovane.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace narv;

// Position of the first full stop of the last path component, or npos.
static size_t stem_stop(const std::string &name)
{
    size_t slash = name.rfind('/');
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    return name.find('.', from);
}

std::string stem_with_stop(const std::string &name)
{
    size_t dot = stem_stop(name);
    return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

std::string bare_stem(const std::string &name)
{
    size_t dot = stem_stop(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

LineFile::LineFile(const std::string &path)
{
    f = ffopen(path.c_str(), "r");
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
}

LineFile::~LineFile()
{
    std::free(data);
    if (f)
        std::fclose(f);
}

bool next_line(LineFile &file, std::string_view *line)
{
    ssize_t n = ::getline(&file.data, &file.cap, file.f);
    if (n < 0)
        return false;
    *line = std::string_view(file.data, size_t(n));
    return true;
}

std::string_view sans_break(std::string_view line)
{
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    }
    return line;
}

void write_whole_file(const std::string &path, const std::string &text)
{
    FILE *f = ffopen(path.c_str(), "w");
    size_t done = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), f);
    int err = done == text.size() ? 0 : errno;
    if (std::fclose(f) != 0 && err == 0)
        err = errno;
    if (done != text.size() || err != 0) {
        rremove(path.c_str());
        erreur_fatale("Problem in writing file " + path + " (" + std::strerror(err ? err : EIO) + ")");
    }
}
