/*
 * Maps solvers to their names and back, and checks the tolerances and the step limit. FindSolver
 * and SolverNameList both go through kSolvers and SolverName, so a new solver must be added to
 * both to be found and listed.
 */
#include "sim_settings.h"

#include <cmath>
#include <string>

#include "base/text_format.h"

namespace tarn {

const char* SolverName(Solver solver) {
  switch (solver) {
    case Solver::kList:
      return "list";
    case Solver::kEuler:
      return "euler";
    case Solver::kRk4:
      return "rk4";
    case Solver::kDopri45:
      return "dopri45";
    case Solver::kBdf:
      return "bdf";
  }
  // Reached for a value outside the enumerators, which then reads as the default solver.
  return "list";
}

std::optional<Solver> FindSolver(std::string_view name) {
  for (const Solver solver : kSolvers) {
    if (name == SolverName(solver)) return solver;
  }
  return std::nullopt;
}

std::string SolverNameList() {
  std::string names;
  for (const Solver solver : kSolvers) {
    if (!names.empty()) names += "、";
    names += SolverName(solver);
  }
  return names;
}

const char* SolverValueCaption(std::string_view attribute) {
  return attribute == "rtol" ? "相对误差限" : attribute == "atol" ? "绝对误差限" : "最大步长";
}

Status CheckSolverValue(std::string_view attribute, double value) {
  // The finite test refuses NaN and infinity, the comparison zero and negatives.
  if (std::isfinite(value) && value > 0) return {};
  return Status::Failure(StrPrintf("%s必须是正的有限数，%s不可用", SolverValueCaption(attribute),
                                   FormatShortest(value).c_str()));
}

Status CheckSolverSettings(const SimSettings& settings) {
  if (Status s = CheckSolverValue("rtol", settings.rtol); !s) return s;
  if (Status s = CheckSolverValue("atol", settings.atol); !s) return s;
  // Infinity with the flag clear means no limit and passes; set explicitly, it is refused. A
  // finite value is checked either way.
  if (settings.has_max_step || std::isfinite(settings.max_step)) {
    if (Status s = CheckSolverValue("max_step", settings.max_step); !s) return s;
  }
  return {};
}

}  // namespace tarn
