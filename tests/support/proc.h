// proc.h: helpers of the end-to-end tests: a scratch folder that goes away,
// small file helpers, and running a built program with its own environment,
// working folder and standard input, capturing what it prints.
#ifndef TESTS_PROC_H
#define TESTS_PROC_H

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR (or /tmp), removed with its content at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out, err;
};

// Runs program (a path) with args (argument zero is the program's path), in
// folder cwd. env: variables to set (a value of "\x01unset" removes one); the
// rest of the environment is inherited. Stops the program after timeout_s.
// fsize_limit >= 0 caps the size of any file the program writes (writes past
// it fail with EFBIG), to show what it does when a disk fills up.
// memory_limit >= 0 caps the program's address space in bytes (ulimit -v),
// to show what it does with a file too big for the memory allowed.
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env, const std::string &cwd,
              const std::string &input = "", int timeout_s = 60, long fsize_limit = -1,
              long memory_limit = -1);

// True in the sanitizer build: there the address sanitizer reserves terabytes
// of address space at start, so a program under a memory_limit cannot start.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// Path of a built program: tarnovek and kestrovane in build/bin, the test
// programs and drivers in build/tests/bin.
std::string bin(const std::string &name);
// Path of a file of the source tree.
std::string source(const std::string &relative);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);
bool exists(const std::string &path);
void make_dirs(const std::string &path);
// The names in a folder but . and .. (hidden ones too), sorted; none when it
// cannot be read.
std::vector<std::string> names_in(const std::string &dir);
// The names in a folder that end with ext, sorted; with an empty ext every
// name, . and .. included.
std::vector<std::string> files_ending(const std::string &dir, const std::string &ext);

// A data tree for NARV and NARVEXE in dir: narvexe/, narv/data/, seq/.
// Returns the environment that points both variables at it.
std::map<std::string, std::string> make_narv_tree(const std::string &dir);
// The same tree ready for tarnovek's window: a two-leaf frame "t", an empty
// species-group file "t.nom" remembered in korda.ref, and seq/a.ali.
std::map<std::string, std::string> make_tarnovek_tree(const std::string &dir);

} // namespace testsupport

#endif
