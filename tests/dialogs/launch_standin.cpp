// launch_standin: a stand-in for a program of the suite in the launcher's
// tests. It writes what it was started with into $STANDIN_RECORD: one line
// "argc N", one "arg <text>" per argument (argument zero first), one
// "env <NAME=value>" per environment variable and one "fd N" per open
// descriptor, then ends with status 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

extern char **environ;

int main(int argc, char **argv)
{
    const char *record = std::getenv("STANDIN_RECORD");
    if (!record)
        return 2;
    FILE *out = std::fopen(record, "w");
    if (!out)
        return 2;
    std::fprintf(out, "argc %d\n", argc);
    for (int i = 0; i < argc; i++)
        std::fprintf(out, "arg %s\n", argv[i]);
    for (char **e = environ; *e; e++)
        std::fprintf(out, "env %s\n", *e);
    if (DIR *fds = opendir("/proc/self/fd")) {
        int own = dirfd(fds);
        while (struct dirent *entry = readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            std::fprintf(out, "fd %s\n", entry->d_name);
        }
        closedir(fds);
    }
    // The record's own descriptor is not one the launcher passed on.
    std::fprintf(out, "own %d\n", fileno(out));
    return std::fclose(out) == 0 ? 0 : 2;
}
