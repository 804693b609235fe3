#pragma once

#include <csignal>
#include <string>

namespace tarn {

// From now on, the first SIGINT or SIGTERM only records its number; a second one of either
// ends the program at once, as the signal's default action does.
void CatchStopSignals();

// The number of the first signal caught, or 0. Read by the frontend at every step.
const volatile std::sig_atomic_t& StopSignal();

// While set, a second signal removes this folder, if it is empty, before ending the program: a
// folder made for files that were never written. An empty path clears it.
void RemoveEmptyFolderOnForcedExit(const std::string& path);

}  // namespace tarn
