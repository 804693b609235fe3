#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace tarn {

// How a run advances: the block list once per step in model order with the time accumulated
// (kList, the default), or the engine's own states integrated in signal-flow order.
enum class Solver { kList, kEuler, kRk4, kDopri45, kBdf };

inline constexpr std::array kSolvers{Solver::kList, Solver::kEuler, Solver::kRk4, Solver::kDopri45,
                                     Solver::kBdf};

// "list", "euler", "rk4", "dopri45", "bdf": the file's and the scripts' names.
const char* SolverName(Solver solver);
std::optional<Solver> FindSolver(std::string_view name);
// Every solver's name in kSolvers' order, for messages: "list、euler、rk4、dopri45、bdf".
std::string SolverNameList();
// Whether the solver chooses its own steps (and so reads the tolerances).
inline bool IsVariableStep(Solver solver) {
  return solver == Solver::kDopri45 || solver == Solver::kBdf;
}

// A run's settings, as the model file saves them. The solver's four are written only where the
// file had them or the user set them (the has_ flags), so that a model that never chose a
// solver saves as it always did.
struct SimSettings {
  double start_time = 0.0;
  double end_time = 3.0;
  double step_time = 0.01;
  Solver solver = Solver::kList;
  double rtol = 1e-6;
  double atol = 1e-9;
  // The largest internal step; infinity: no limit beyond the output step's.
  double max_step = std::numeric_limits<double>::infinity();
  bool has_solver = false;
  bool has_rtol = false;
  bool has_atol = false;
  bool has_max_step = false;
  friend bool operator==(const SimSettings&, const SimSettings&) = default;
};

inline constexpr double kDefaultRtol = 1e-6;
inline constexpr double kDefaultAtol = 1e-9;

// Refuses a tolerance or maximum step that is not a positive finite number, naming the value.
// The time settings' own rules are the engine's.
Status CheckSolverSettings(const SimSettings& settings);
// The message for one refused value of "rtol", "atol" or "max_step".
Status CheckSolverValue(std::string_view attribute, double value);
// What "rtol", "atol" and "max_step" are called in messages and dialogs: "相对误差限", ...
const char* SolverValueCaption(std::string_view attribute);

}  // namespace tarn
