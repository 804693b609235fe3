#pragma once

#include <csignal>

namespace tarn {

// From now on, the first SIGINT or SIGTERM only records its number; a second one of either
// ends the program at once, as the signal's default action does.
void CatchStopSignals();

// The number of the first signal caught, or 0. Read by the frontend at every step.
const volatile std::sig_atomic_t& StopSignal();

}  // namespace tarn
