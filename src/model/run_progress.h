#pragma once

#include "sim_settings.h"

namespace tarn {

// Hears how a run goes; by default it hears nothing and never stops a run.
class RunProgress {
 public:
  virtual ~RunProgress() = default;

  // OnRunStep is called once per step, before the blocks are stepped, so it must stay cheap;
  // returning false asks the engine to stop after this step.
  virtual void OnRunStart(const SimSettings& /*settings*/) {}
  virtual bool OnRunStep(double /*time*/) { return true; }
  virtual void OnRunEnd() {}
};

}  // namespace tarn
