// launch.cpp: the launcher: a menu of the suite's program names, and on
// Enter the replacement of the running program by the chosen one, taken from
// the executables directory.
//
// The new program gets its own path as argument zero, no other argument and
// the environment unchanged. Before the replacement every buffered stream is
// flushed (a report written so far is not lost) and every descriptor but the
// three standard ones is marked close-on-exec, so nothing of the window or of
// its display connection reaches the new program; when the replacement fails
// the descriptors are still open and the window is still there for the
// warning.
#include "narv.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace narv {

static const int SLOT = 9; // a name of at most 8 characters and its terminator

// Marks every descriptor above the standard three close-on-exec.
static void close_on_exec_all()
{
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels without that call: walk the process's descriptor list.
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    int own = dirfd(fds);
    while (struct dirent *entry = readdir(fds)) {
        char *end;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || fd < 3 || fd == own)
            continue;
        int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0)
            fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    closedir(fds);
}

// Replaces the process by the program at path; returns only on failure,
// with the error of the replacement.
static int start_program(const std::string &path)
{
    std::fflush(nullptr);
    // A terminal is given back as it was found: the new program sets it up itself.
    grx_release();
    close_on_exec_all();
    // The new program starts with no signal blocked, whatever the window
    // layer blocked; the mask comes back if the start fails.
    sigset_t none, old;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, &old);
    char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    const int err = errno;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return err;
}

// Why the program of that name and path did not start, from the error of
// the replacement (err) and what the file is.
static std::string why_not_started(const std::string &name, const std::string &path, int err)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return name + " cannot be started: " + path + " is a folder, not a program";
    switch (err) {
    case EACCES:
        return name + " cannot be started: it is not executable (make it so with chmod +x " + path + ")";
    case ENOEXEC:
        return name + " cannot be started: it is neither a program nor a script that begins with its interpreter "
                      "line (#!)";
    case ENOENT:
        return name + " cannot be started: the interpreter that its first line (#!) names is missing";
    case ENOMEM:
    case E2BIG:
        return "There is not enough memory to load " + name;
    default:
        return name + " cannot be started (" + std::strerror(err) + ")";
    }
}

// A menu item: the name, and after it whether it is installed.
static const int SHOWN = 26;

void choice_autre_exe(int row, const char *names, int count)
{
    // The programs of the executables directory first, in the list's order,
    // then the others, marked: order[k] is the list's index of item k.
    std::vector<int> order;
    std::vector<char> shown(static_cast<size_t>(count > 0 ? count : 0) * SHOWN, '\0');
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < count; i++) {
            const char *slot = names + i * SLOT;
            std::string name(slot, strnlen(slot, SLOT));
            const bool there = !name.empty() && name.find('/') == std::string::npos &&
                               file_exists((std::string(dir_NARVEXE) + name).c_str());
            if (there != (pass == 0))
                continue;
            if (!there)
                name.resize(10, ' '), name += "(not installed)";
            std::memcpy(&shown[order.size() * SHOWN], name.c_str(), std::min(name.size(), size_t(SHOWN - 1)));
            order.push_back(i);
        }
    window_hp(row, 10, row + count + 2, 50, egacolors[10]);
    _settextcolor(egacolors[5]);
    _settextposition(2, 3);
    _outtext("Choose the program you want to use :");
    _settextwindow(row + 1, 10, row + count + 2, 65);
    for (int i = 0; i < count; i++)
        _color_case_option(shown.data(), SHOWN, i, 0);
    int current = 0;
    if (count > 0)
        _color_case_option(shown.data(), SHOWN, current, 1);
    for (bool done = false; !done;) {
        int key = GrKeyRead();
        if (move_case_option(shown.data(), SHOWN, count, &current, key))
            continue;
        switch (key) {
        case KEY_ESC: done = true; break;
        case KEY_ENTER: {
            if (count <= 0)
                break;
            const char *slot = names + order[static_cast<size_t>(current)] * SLOT;
            std::string name(slot, strnlen(slot, SLOT));
            std::string path = std::string(dir_NARVEXE) + name;
            // A name is a file of the executables directory, never a path.
            if (name.empty() || name.find('/') != std::string::npos || !file_exists(path.c_str())) {
                affich_avert(("The program " + name + " is not in the directory " + dir_NARVEXE).c_str(), row);
            } else {
                const int err = start_program(path);
                affich_avert(why_not_started(name, path, err).c_str(), row);
            }
            done = true;
            break;
        }
        default: break;
        }
    }
    _settextwindow(row, 10, row + count + 2, 65);
    _clearscreen(1);
}

} // namespace narv
