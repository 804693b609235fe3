#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "model/sim_settings.h"

namespace tarn {

struct SolverStats;

// The continuous part of a model as an integrator sees it: dx/dt = f(t, x).
class OdeSystem {
 public:
  virtual ~OdeSystem() = default;
  virtual std::size_t size() const = 0;
  // False stops the run: a block failed (and said why) or a state is not finite.
  virtual bool Derivatives(double time, const double* x, double* dx) = 0;
  // After a step to `time`: puts the states back within the bounds their kinds keep them in;
  // false stops the run when one is not finite (the system has said so).
  virtual bool Accept(double time, double* x) = 0;
  // After each accepted internal step that ends before the time advanced to, with the states
  // there; false stops the run.
  virtual bool StepAccepted(double /*time*/, const double* /*x*/) { return true; }
  // How far a derivative's dependence on the states reaches below and above its own row, at
  // most; the stiff solver's linear algebra goes by it.
  virtual std::size_t LowerBandwidth() const = 0;
  virtual std::size_t UpperBandwidth() const = 0;
};

// Advances the states of an OdeSystem from one output time to the next.
class Integrator {
 public:
  enum class Result { kDone, kSystemStopped, kFailed };

  virtual ~Integrator() = default;
  // (Re)starts at `time` with states `x`, stepping no further than `stop`: at the first output
  // time, and after a jump of the right-hand side (a discrete update, a block reading its own
  // output). False when the library refuses.
  virtual bool Start(double time, const double* x, double stop) = 0;
  // Advances to `time`, leaving the states there in `x`. On kFailed, failure() and
  // failed_at() say why and where.
  virtual Result Advance(double time, double* x) = 0;
  // Adds what was done since the start to `stats` (steps, rejections, the smallest step).
  virtual void AddStats(SolverStats& stats) const = 0;

  const std::string& failure() const { return failure_; }
  double failed_at() const { return failed_at_; }

 protected:
  Result Fail(double time, std::string why) {
    failed_at_ = time;
    failure_ = std::move(why);
    return Result::kFailed;
  }

 private:
  std::string failure_;
  double failed_at_ = 0.0;
};

// An integrator of any solver but kList for `system`, whose output step is `step` and whose
// run spans `span` seconds; nothing (after `failure` is set) when the library refuses.
std::unique_ptr<Integrator> MakeIntegrator(const SimSettings& settings, OdeSystem& system,
                                           double span, std::string& failure);

// Which linear solver the stiff solver takes for a system: dense up to kDenseStates states,
// banded while both half-bandwidths sum to at most kBandLimit, dense up to kDenseLimit, and
// matrix-free GMRES beyond.
enum class LinearSolver { kDense, kBand, kGmres };
inline constexpr std::size_t kDenseStates = 100;
inline constexpr std::size_t kBandLimit = 50;
inline constexpr std::size_t kDenseLimit = 2000;
LinearSolver ChooseLinearSolver(std::size_t states, std::size_t lower, std::size_t upper);
const char* LinearSolverName(LinearSolver solver);

}  // namespace tarn
