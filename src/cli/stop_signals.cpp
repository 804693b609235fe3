#include "stop_signals.h"

#include <atomic>
#include <cstring>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

namespace tarn {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// The handler reads the path only while the flag is set, so it never sees half of one.
char folder_to_remove[4096];
volatile std::sig_atomic_t folder_set = 0;

#if !defined(_WIN32)
extern "C" void OnStopSignal(int sig) {
  if (stop_signal == 0) {
    stop_signal = sig;
    return;
  }
  if (folder_set != 0) rmdir(folder_to_remove);
  // Both signals are blocked while this runs, so the raised one is delivered, with the default
  // action, once the handler returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  raise(sig);
}
#endif

}  // namespace

void CatchStopSignals() {
#if defined(_WIN32)
  std::signal(SIGINT, [](int sig) { stop_signal = sig; });
  std::signal(SIGTERM, [](int sig) { stop_signal = sig; });
#else
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // A write or open the signal interrupts goes on; the run stops at the end of its step.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

void RemoveEmptyFolderOnForcedExit(const std::string& path) {
  folder_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= sizeof folder_to_remove) return;
  std::memcpy(folder_to_remove, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  folder_set = 1;
}

const volatile std::sig_atomic_t& StopSignal() {
  return stop_signal;
}

}  // namespace tarn
