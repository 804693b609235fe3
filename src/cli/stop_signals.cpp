#include "stop_signals.h"

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace tarn {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

#if !defined(_WIN32)
extern "C" void OnStopSignal(int sig) {
  if (stop_signal == 0) {
    stop_signal = sig;
    return;
  }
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

const volatile std::sig_atomic_t& StopSignal() {
  return stop_signal;
}

}  // namespace tarn
