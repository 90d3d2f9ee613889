#include "files/write/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace linscale_cli {

namespace {

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The handler reads only these: a path copied in beforehand and a flag that
// says whether it is complete.
char s_temp_path[PATH_MAX];
volatile sig_atomic_t s_tracking = 0;
bool s_installed = false;

void track(const char* temp_path) {
  s_tracking = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const size_t length = std::strlen(temp_path);
  if (length >= sizeof s_temp_path) return;  // a path this long could not have been created
  std::memcpy(s_temp_path, temp_path, length + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  s_tracking = 1;
}

void untrack(const char*) {
  s_tracking = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

const TempFileObserver OBSERVER = {track, untrack};

void remove_temp_and_die(int signal_number) {
  const int saved_errno = errno;
  if (s_tracking) unlink(s_temp_path);
  // SA_RESETHAND has restored the default action; the signal stays blocked
  // until this returns and then ends the process.
  raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = remove_temp_and_die;
  action.sa_flags = SA_RESETHAND;
  // One handler at a time: a second signal waits until the first is done.
  sigemptyset(&action.sa_mask);
  for (int signal_number : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : CLEANUP_SIGNALS) {
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
      continue;
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  s_installed = true;
}

const TempFileObserver* signal_cleanup_observer() { return s_installed ? &OBSERVER : nullptr; }

}  // namespace linscale_cli
