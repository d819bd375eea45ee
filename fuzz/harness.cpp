// harness.cpp: the entry points of libFuzzer and the scratch folder (see harness.h).
#include "harness.h"

#include "narv.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

// Throwing keeps the noreturn promise and unwinds the reader's locals; LLVMFuzzerTestOneInput
// catches it and ignores the status.
[[noreturn]] void narv::end_program(int status)
{
    throw program_ended{status};
}

std::string work;

// Set once by LLVMFuzzerInitialize, which exits if no name matches, so the per-input call uses it
// without a null check.
static const fuzz_reader *chosen;

// The path is used as given, so callers put work in front. A failed open or short write aborts, so
// that no reader is run on a truncated input.
void put_file(const std::string &path, std::string_view data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size())
        std::abort();
    std::fclose(f);
}

// Removes every file of the scratch folder, hidden ones included.
static void clear_work()
{
    if (DIR *d = ::opendir(work.c_str())) {
        while (struct dirent *e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((work + e->d_name).c_str());
        ::closedir(d);
    }
}

static const char fixed_list[] = "#Here is the list of the 4 species used:\nHomo_sapiens\nPan_troglodytes\n"
                                 "Gorilla_gorilla\nPongo_pygmaeus\n";

// Both results are views into data or fixed_list, so data must outlive them. Only the first
// separator counts, and the list keeps its final newline: "A\n=====\nB" has sep 1, giving "A\n"
// and, from offset 8, "B".
void split_input(std::string_view data, std::string_view *list, std::string_view *rest)
{
    size_t sep = data.find("\n=====\n");
    if (sep == std::string_view::npos) {
        *list = fixed_list;
        *rest = data;
    } else {
        *list = data.substr(0, sep + 1);
        *rest = data.substr(sep + 7);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *name = std::getenv("NARV_FUZZ_READER");
    for (size_t k = 0; k < nb_fuzz_readers; k++)
        if (name && std::strcmp(name, fuzz_readers[k].name) == 0)
            chosen = &fuzz_readers[k];
    if (!chosen) {
        std::fprintf(stderr, "NARV_FUZZ_READER must name one of:");
        for (size_t k = 0; k < nb_fuzz_readers; k++)
            std::fprintf(stderr, " %s", fuzz_readers[k].name);
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    std::string templ = base + "/narvfuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so templ holds the real folder name from here on.
    if (!::mkdtemp(templ.data()))
        std::abort();
    work = templ + "/";
    // Every folder of the suite is the scratch folder; the screen is in memory.
    ::setenv("NARV", templ.c_str(), 1);
    ::setenv("NARVEXE", templ.c_str(), 1);
    ::setenv("GRX_DRIVER", "memory", 1);
    ::setenv("GRX_FONTDIR", templ.c_str(), 1);
    ::unsetenv("GRX_KEYS");
    ::unsetenv("GRX_DUMP");
    narv::init_dir();
    std::strcpy(narv::dir_DATA, work.c_str());
    std::strcpy(narv::dir_NARVEXE, work.c_str());
    if (chosen->window)
        narv::open_window("narv fuzz");
    // Registered after work was constructed, so it runs before that string is destroyed. The
    // folder must be emptied first, since rmdir refuses a full one.
    std::atexit([] {
        clear_work();
        ::rmdir(work.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        chosen->read(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const program_ended &) {
    }
    // Placed after the catch so that files left by a stopped reader cannot reach the next input.
    clear_work();
    return 0;
}
