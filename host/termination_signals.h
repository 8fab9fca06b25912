// The termination signals a program of this system ends on in order: those
// that can be caught (interrupt, terminate, hang-up and quit). A signal the
// program was started with ignored (nohup, a background job of a
// non-interactive shell) is left out, so it stays ignored.
#pragma once
#include <signal.h>

inline sigset_t HOST_termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  return set;
}
