#pragma once

namespace tarn {

// The commands of the main window that the application carries out itself: they work on the
// run's settings and its engine, which the window does not hold.
class SimulationCommands {
 public:
  virtual ~SimulationCommands() = default;

  virtual void OnSimRun() = 0;
  virtual void OnSimSettings() = 0;
  // Puts the blocks in signal-flow order as one command; nothing when they already are.
  virtual void OnSimSort() = 0;
  virtual void OnAppAbout() = 0;
};

}  // namespace tarn
