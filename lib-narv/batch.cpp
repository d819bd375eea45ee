// batch.cpp: a batch run on several files, each file in a process of its
// own. The programs' batch code ends on its first error (erreur_fatale, a
// refused file: the process exits), and leaves its tables filled: a child
// process per file lets each file end as a run on that file alone would, with
// the same messages and status, and the next file start from nothing. The
// parent reads no file; it waits for each child in turn, so the messages of
// the files come in the order of the command line, and says which failed.
//
// A run on one file is not forked: it is the one-file run itself.
#include "narv.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace narv {

// The child that runs now, for the clean-up of an interrupting signal of the
// parent (0 when none, and in the child itself).
static volatile pid_t batch_pid;

// A signal that ends the parent ends the file at work too, which removes
// its temporary files as its own signal would.
static void stop_batch_child()
{
    if (batch_pid > 0)
        ::kill(batch_pid, SIGTERM);
}

bool batch_child(batch_run &run, const char *file)
{
    if (!run.started) {
        grx_on_fatal_signal(stop_batch_child);
        run.started = true;
    }
    run.nb_file++;
    // Nothing buffered may be written twice, by the parent and the child.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        batch_pid = 0;
        // Should the parent die without its clean-up (SIGKILL), the file at
        // work is stopped too, not finished unseen.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::raise(SIGTERM);
        return true;
    }
    if (pid < 0) {
        std::fprintf(stderr, "%s: %s: no process can be started for it (%s)\n", run.program,
                     shown_text(file).c_str(), std::strerror(errno));
        run.failed.push_back(file);
        return false;
    }
    batch_pid = pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    batch_pid = 0;
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        std::fprintf(stderr, "%s: %s: the run was stopped by signal %d (%s)\n", run.program,
                     shown_text(file).c_str(), sig, strsignal(sig));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s %s\n", run.program, shown_text(file).c_str(), run.failed_text);
        run.failed.push_back(file);
    }
    return false;
}

int batch_end(const batch_run &run)
{
    if (run.failed.empty())
        return 0;
    std::string names;
    for (const std::string &name : run.failed)
        names += (names.empty() ? "" : ", ") + shown_text(name);
    std::fprintf(stderr, "%s: %zu of %d files %s: %s\n", run.program, run.failed.size(), run.nb_file,
                 run.failed_text, names.c_str());
    return 1;
}

void batch_done(int status)
{
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace narv
