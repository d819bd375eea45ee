// signals.cpp: the one owner of the interrupting signals (INT, TERM, HUP and
// QUIT) in the process. The library's file replacement removes its temporary
// files there, and the terminal driver gives the terminal back: each enters
// its clean-up here instead of installing a handler of its own, so that
// neither takes the signal from the other. On a signal every clean-up runs,
// the last entered first, and the process then dies of the signal as it
// would have without them. A signal ignored when the first clean-up is
// entered (a run under nohup) stays ignored.
#include "grx.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

constexpr int MOST = 8;
void (*cleanups[MOST])();
volatile sig_atomic_t entered;

const int interrupting[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The depth of grx_defer_signals (over all the threads), and the signal put
// off meanwhile (0 none).
std::atomic<int> deferring;
std::atomic<int> deferred;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads them");

void on_signal(int sig)
{
    if (deferring.load() > 0) {
        deferred.store(sig);
        return;
    }
    for (int k = entered; k-- > 0;)
        cleanups[k]();
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered when the handler returns
}

} // namespace

void grx_on_fatal_signal(void (*cleanup)())
{
    for (int k = 0; k < entered; k++)
        if (cleanups[k] == cleanup)
            return;
    if (entered == MOST)
        return;
    // Entered with the signals held, so that a handler meets a whole table.
    sigset_t set, old;
    sigemptyset(&set);
    for (int sig : interrupting)
        sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old);
    cleanups[entered] = cleanup;
    entered = entered + 1;
    if (entered == 1) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : interrupting)
            sigaddset(&sa.sa_mask, other); // one clean-up pass, never two at once
        for (int sig : interrupting) {
            // Set, and set back where it was ignored: held meanwhile, the
            // signal never meets the handler.
            struct sigaction was;
            if (::sigaction(sig, &sa, &was) == 0 && was.sa_handler == SIG_IGN)
                ::sigaction(sig, &was, nullptr);
        }
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void grx_defer_signals()
{
    deferring.fetch_add(1);
}

void grx_deliver_signals()
{
    // The last stretch to end takes the signal; what the stretches changed
    // is all in place before the handler runs (sequentially consistent).
    if (deferring.fetch_sub(1) == 1)
        if (int sig = deferred.exchange(0))
            ::raise(sig);
}
