#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_model.h"
#include "sim_settings.h"

namespace tarn {

// What the model's order does to a run. The graph has one edge per input that a line feeds: the
// first line in the list ending at the input, from the block its outport names to the input's
// block. An edge is delayed when its source is not earlier in the list than its reader.
enum class FindingKind { Delay, Loop, State, Error, Note };

// "delay", "loop", "state", "error" or "note".
const char* FindingKindName(FindingKind kind);
// Delays, errors and notes are problems; loops and states are how a model is built.
inline bool IsProblem(FindingKind kind) {
  return kind != FindingKind::Loop && kind != FindingKind::State;
}
// Whether the finding makes a headless check fail.
inline bool FailsCheck(FindingKind kind) {
  return kind == FindingKind::Delay || kind == FindingKind::Error;
}

struct Finding {
  FindingKind kind = FindingKind::Note;
  // Places in the block list: the reader first (then the source of a delay); a loop's blocks in
  // list order; none for a line whose input does not exist.
  std::vector<std::size_t> blocks;
  // Places in the line list of the lines concerned: the line itself, or a loop's lines.
  std::vector<std::size_t> lines;
  std::string text;
};

// Every finding, ordered by the first block named (list order), then by input; findings naming
// no block last, in line order. Linear in blocks and lines. Under a solver other than kList
// nothing is delayed: each algebraic loop (SolverSignalFlow) is an error with its blocks and the
// lines that feed through, a loop that holds none names the blocks that break it, and there are
// no delays.
std::vector<Finding> CheckModel(const SimModel& model, Solver solver = Solver::kList);

// Per line place: 1 when the line is a delayed edge, 0 otherwise.
std::vector<std::uint8_t> DelayedLines(const SimModel& model);

// The signal-flow order as the blocks' current places: the topological order taking the smallest
// place first, among the orders in which every edge between two strongly connected components
// runs forward and each component keeps its blocks' relative order. It is the identity exactly
// when the model has no delayed edge between two components.
std::vector<std::size_t> SignalFlowOrder(const SimModel& model);

// The order a solver run evaluates the blocks in: sources before the blocks they feed directly,
// the smallest place first among the blocks that are ready. Only inputs that feed through
// order (DirectFeedthrough), and a block reading itself reads its previous output step. A loop
// of such edges is an algebraic loop: then `order` is empty and each loop is listed, its blocks
// in list order, the loops by their first block.
struct SolverFlow {
  std::vector<std::size_t> order;
  std::vector<std::vector<std::size_t>> algebraic_loops;
};
SolverFlow SolverSignalFlow(const SimModel& model);
// "存在代数环：A、B。…", the loop's block names in list order.
std::string AlgebraicLoopMessage(const SimModel& model, const std::vector<std::size_t>& loop);

}  // namespace tarn
