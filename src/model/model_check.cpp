#include "model_check.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <string_view>
#include <utility>

#include "base/text_format.h"
#include "port_reference.h"

namespace tarn {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// A loop's caption list stops here and names the count instead.
constexpr std::size_t kLoopBlocksShown = 10;

// The names of the blocks and of their variables and whether each block records, copied in one pass
// into flat arrays, each name ending in a NUL: a large model keeps its block objects far apart
// in memory, and the check reads the names many times.
class ModelNames {
 public:
  explicit ModelNames(const SimModel& model) {
    const std::size_t n = model.components.size();
    first_input.resize(n + 1);
    first_output.resize(n + 1);
    block_names_.resize(n);
    records.resize(n);
    for (std::size_t b = 0; b < n; ++b) {
      const TarnComponent& block = *model.components[b];
      records[b] = block.Records() ? 1 : 0;
      block_names_[b] = Append(block.name());
      first_input[b] = input_names_.size();
      for (const ComVariable& input : block.inputs()) input_names_.push_back(Append(input.name));
      first_output[b] = output_names_.size();
      for (const ComVariable& output : block.outputs())
        output_names_.push_back(Append(output.name));
    }
    first_input[n] = input_names_.size();
    first_output[n] = output_names_.size();
  }

  std::size_t blocks() const { return block_names_.size(); }
  std::size_t inputs() const { return input_names_.size(); }
  std::string_view Block(std::size_t b) const { return View(block_names_[b]); }
  const char* BlockText(std::size_t b) const { return chars_.data() + block_names_[b].begin; }
  std::string_view Input(std::size_t k) const { return View(input_names_[k]); }
  const char* InputText(std::size_t k) const { return chars_.data() + input_names_[k].begin; }
  std::string_view Output(std::size_t m) const { return View(output_names_[m]); }

  // Per block, where its inputs (outputs) begin in the model's inputs (outputs); one more at
  // the end.
  std::vector<std::size_t> first_input;
  std::vector<std::size_t> first_output;
  // Per block, whether it records what it reads (a monitor, a file output).
  std::vector<std::uint8_t> records;

 private:
  struct Span {
    std::size_t begin;
    std::size_t size;
  };
  Span Append(const std::string& name) {
    const Span span{chars_.size(), name.size()};
    chars_.append(name);
    chars_.push_back('\0');
    return span;
  }
  std::string_view View(const Span& span) const { return {chars_.data() + span.begin, span.size}; }

  std::string chars_;
  std::vector<Span> block_names_;
  std::vector<Span> input_names_;
  std::vector<Span> output_names_;
};

// Blocks by name in one open-addressed table, the first of equal names winning: the lookups of
// a large model then cost a probe or two in a flat array instead of a walk through nodes.
class BlockNames {
 public:
  explicit BlockNames(const ModelNames& names) : names_(names) {
    std::size_t capacity = 16;
    while (capacity < 2 * names.blocks()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (std::size_t b = 0; b < names.blocks(); ++b) {
      const std::string_view name = names.Block(b);
      const std::size_t hash = std::hash<std::string_view>()(name);
      for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.block == kEmpty) {
          slot = {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(hash)};
          break;
        }
        if (Holds(slot, hash, name)) break;
      }
    }
  }

  std::size_t Find(std::string_view name) const {
    const std::size_t hash = std::hash<std::string_view>()(name);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.block == kEmpty) return kNone;
      if (Holds(slot, hash, name)) return slot.block;
    }
  }

 private:
  // Small slots keep the table of a large model in the cache.
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint32_t block = kEmpty;
    std::uint32_t hash = 0;
  };
  bool Holds(const Slot& slot, std::size_t hash, std::string_view name) const {
    return slot.hash == static_cast<std::uint32_t>(hash) && names_.Block(slot.block) == name;
  }
  const ModelNames& names_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Per input of every block, in block order then input order: the line the run uses for it and
// the block that writes what that line's outport names.
struct InputUse {
  std::size_t line = kNone;
  std::size_t source = kNone;
};

struct LineGraph {
  explicit LineGraph(const SimModel& model) : names(model) {}

  ModelNames names;
  std::vector<InputUse> inputs;
  // Per line: the next line in the list ending at the same input, and whether some input
  // uses the line.
  std::vector<std::size_t> next_same;
  std::vector<std::uint8_t> used;

  std::size_t blocks() const { return names.blocks(); }
  std::size_t FirstInput(std::size_t b) const { return names.first_input[b]; }
};

struct Variable {
  std::size_t block = kNone;
  std::size_t index = 0;
};

// The variable a reference "block.variable" names; a block name may hold dots itself.
Variable Resolve(const ModelNames& names, const BlockNames& blocks, std::string_view reference,
                 bool output) {
  for (const PortSplit split : PortSplits(reference)) {
    const std::size_t b = blocks.Find(split.block);
    if (b == kNone) continue;
    const auto& first = output ? names.first_output : names.first_input;
    for (std::size_t m = first[b]; m < first[b + 1]; ++m) {
      if ((output ? names.Output(m) : names.Input(m)) == split.variable) return {b, m - first[b]};
    }
  }
  return {};
}

// What the engine does when it links a run: the first line ending at an input feeds it, and a
// source is whatever variable of the model its reference names (outputs before inputs).
LineGraph BuildGraph(const SimModel& model) {
  LineGraph graph(model);
  const auto& lines = model.connections;
  const std::size_t input_count = graph.names.inputs();
  graph.inputs.resize(input_count);
  graph.next_same.assign(lines.size(), kNone);
  graph.used.assign(lines.size(), 0);

  const BlockNames blocks(graph.names);
  std::vector<std::size_t> last_line(input_count, kNone);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Variable reader = Resolve(graph.names, blocks, lines[l].inport, false);
    if (reader.block == kNone) continue;
    const std::size_t k = graph.FirstInput(reader.block) + reader.index;
    InputUse& use = graph.inputs[k];
    if (use.line != kNone) {
      graph.next_same[last_line[k]] = l;
      last_line[k] = l;
      continue;
    }
    use.line = last_line[k] = l;
    graph.used[l] = 1;
    Variable source = Resolve(graph.names, blocks, lines[l].outport, true);
    if (source.block == kNone) source = Resolve(graph.names, blocks, lines[l].outport, false);
    use.source = source.block;
  }
  return graph;
}

// The readers of each block along the edges that `keep(source, reader, input)` accepts (the
// input by its place among the model's inputs), in compressed rows: those of block b are
// readers[first[b]] up to readers[first[b + 1]].
struct Successors {
  std::vector<std::size_t> first;
  std::vector<std::size_t> readers;
};

template <class Keep>
Successors FindSuccessors(const LineGraph& graph, Keep keep) {
  const std::size_t n = graph.blocks();
  const auto each_edge = [&](auto&& visit) {
    for (std::size_t b = 0; b < n; ++b) {
      for (std::size_t k = graph.FirstInput(b); k < graph.FirstInput(b + 1); ++k) {
        const std::size_t source = graph.inputs[k].source;
        if (source != kNone && keep(source, b, k)) visit(source, b);
      }
    }
  };
  Successors rows;
  rows.first.assign(n + 1, 0);
  each_edge([&](std::size_t source, std::size_t) { ++rows.first[source + 1]; });
  for (std::size_t b = 0; b < n; ++b) rows.first[b + 1] += rows.first[b];
  rows.readers.resize(rows.first[n]);
  std::vector<std::size_t> fill(rows.first.begin(), rows.first.end() - 1);
  each_edge([&](std::size_t source, std::size_t reader) { rows.readers[fill[source]++] = reader; });
  return rows;
}

// Strongly connected components by Tarjan's algorithm with explicit stacks, so that a chain of
// any length cannot overflow the call stack. Edges run from source to reader.
struct Components {
  std::vector<std::size_t> of;    // per block
  std::vector<std::size_t> size;  // per component; a loop has two or more blocks
};

Components FindComponents(const LineGraph& graph, const Successors& rows) {
  const std::size_t n = graph.blocks();
  const std::vector<std::size_t>& first = rows.first;
  const std::vector<std::size_t>& successors = rows.readers;

  Components result;
  result.of.assign(n, kNone);
  std::vector<std::size_t> index(n, kNone), low(n, 0);
  std::vector<std::uint8_t> on_stack(n, 0);
  std::vector<std::size_t> stack;
  struct Frame {
    std::size_t block;
    std::size_t next;  // into `successors`
  };
  std::vector<Frame> calls;
  std::size_t counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kNone) continue;
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = 1;
    calls.push_back({root, first[root]});
    while (!calls.empty()) {
      Frame& frame = calls.back();
      const std::size_t v = frame.block;
      if (frame.next < first[v + 1]) {
        const std::size_t w = successors[frame.next++];
        if (index[w] == kNone) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = 1;
          calls.push_back({w, first[w]});  // `frame` is not used after this
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      calls.pop_back();
      if (low[v] == index[v]) {
        const std::size_t id = result.size.size();
        std::size_t count = 0;
        std::size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = 0;
          result.of[w] = id;
          ++count;
        } while (w != v);
        result.size.push_back(count);
      }
      if (!calls.empty()) {
        const std::size_t parent = calls.back().block;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  return result;
}

Successors AllEdges(const LineGraph& graph) {
  return FindSuccessors(graph, [](std::size_t, std::size_t, std::size_t) { return true; });
}

// Whether a solver run orders by the edge from `source` into input `k` of `reader`: the input
// feeds the block's outputs directly, and the source is another block (a block reading itself
// reads its previous output step).
bool FeedsThrough(const LineGraph& graph, const SimModel& model, std::size_t source,
                  std::size_t reader, std::size_t k) {
  return source != reader &&
         model.components[reader]->DirectFeedthrough(k - graph.FirstInput(reader));
}

Successors FeedthroughEdges(const LineGraph& graph, const SimModel& model) {
  return FindSuccessors(graph, [&](std::size_t source, std::size_t reader, std::size_t k) {
    return FeedsThrough(graph, model, source, reader, k);
  });
}

// The components of two or more blocks, each by its first block in list order and with its
// blocks in list order.
std::vector<std::vector<std::size_t>> Loops(const Components& components) {
  std::vector<std::vector<std::size_t>> loops;
  std::vector<std::size_t> loop_of(components.size.size(), kNone);
  for (std::size_t b = 0; b < components.of.size(); ++b) {
    const std::size_t c = components.of[b];
    if (components.size[c] < 2) continue;
    if (loop_of[c] == kNone) {
      loop_of[c] = loops.size();
      loops.emplace_back();
    }
    loops[loop_of[c]].push_back(b);
  }
  return loops;
}

// "name(index)", as the panel draws it below the block.
std::string Caption(const ModelNames& names, std::size_t block) {
  return StrPrintf("%s(%d)", names.BlockText(block), static_cast<int>(block));
}

// The blocks' captions joined by "、", the first ten and then their count.
std::string CaptionList(const ModelNames& names, const std::vector<std::size_t>& blocks) {
  std::string text;
  for (std::size_t m = 0; m < blocks.size() && m < kLoopBlocksShown; ++m) {
    if (m > 0) text += "、";
    text += Caption(names, blocks[m]);
  }
  if (blocks.size() > kLoopBlocksShown) {
    text += StrPrintf("…等%d个模块", static_cast<int>(blocks.size()));
  }
  return text;
}

std::string UselessLineText(const ConnLine& line) {
  return StrPrintf("连线%s→%s不起作用", line.outport.c_str(), line.inport.c_str());
}

}  // namespace

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::Delay:
      return "delay";
    case FindingKind::Loop:
      return "loop";
    case FindingKind::State:
      return "state";
    case FindingKind::Error:
      return "error";
    case FindingKind::Note:
      return "note";
  }
  return "note";
}

std::vector<Finding> CheckModel(const SimModel& model, Solver solver) {
  const LineGraph graph = BuildGraph(model);
  const Components components = FindComponents(graph, AllEdges(graph));
  const std::size_t n = graph.blocks();
  const auto& lines = model.connections;
  // Only the list order delays a line; a solver instead refuses a loop of lines that feed
  // through.
  const bool by_list = solver == Solver::kList;
  Components feedthrough;
  std::vector<std::vector<std::size_t>> algebraic_loops;
  if (!by_list) {
    feedthrough = FindComponents(graph, FeedthroughEdges(graph, model));
    algebraic_loops = Loops(feedthrough);
  }
  std::size_t next_algebraic = 0;

  // The members of each component in list order, by a counting sort over the blocks.
  std::vector<std::size_t> member_start(components.size.size() + 1, 0);
  for (std::size_t c = 0; c < components.size.size(); ++c) {
    member_start[c + 1] = member_start[c] + components.size[c];
  }
  std::vector<std::size_t> members(n);
  {
    std::vector<std::size_t> fill(member_start.begin(), member_start.end() - 1);
    for (std::size_t b = 0; b < n; ++b) members[fill[components.of[b]]++] = b;
  }

  std::vector<Finding> findings;
  findings.reserve(lines.size());  // most models have fewer findings than lines
  std::vector<std::uint8_t> reported(lines.size(), 0);
  const auto add = [&](FindingKind kind, std::vector<std::size_t> blocks,
                       std::vector<std::size_t> concerned, std::string text) {
    findings.push_back({kind, std::move(blocks), std::move(concerned), std::move(text)});
  };

  const ModelNames& names = graph.names;
  for (std::size_t b = 0; b < n; ++b) {
    const std::size_t c = components.of[b];
    const bool records = names.records[b] != 0;
    if (next_algebraic < algebraic_loops.size() && algebraic_loops[next_algebraic].front() == b) {
      std::vector<std::size_t> loop = std::move(algebraic_loops[next_algebraic++]);
      std::vector<std::size_t> loop_lines;
      for (const std::size_t reader : loop) {
        for (std::size_t k = graph.FirstInput(reader); k < graph.FirstInput(reader + 1); ++k) {
          const std::size_t source = graph.inputs[k].source;
          if (source != kNone && feedthrough.of[source] == feedthrough.of[reader] &&
              FeedsThrough(graph, model, source, reader, k)) {
            loop_lines.push_back(graph.inputs[k].line);
          }
        }
      }
      std::sort(loop_lines.begin(), loop_lines.end());
      std::string text = AlgebraicLoopMessage(model, loop);
      add(FindingKind::Error, std::move(loop), std::move(loop_lines), std::move(text));
    }
    if (components.size[c] > 1 && members[member_start[c]] == b) {
      std::vector<std::size_t> loop(
          members.begin() + static_cast<std::ptrdiff_t>(member_start[c]),
          members.begin() + static_cast<std::ptrdiff_t>(member_start[c + 1]));
      // A loop that holds an algebraic one is that one's error; a solver's loop is broken where
      // a block's input within it does not feed through.
      const bool algebraic = !by_list && std::any_of(loop.begin(), loop.end(), [&](std::size_t m) {
        return feedthrough.size[feedthrough.of[m]] > 1;
      });
      std::vector<std::size_t> loop_lines;
      std::vector<std::size_t> breaking;
      std::string delays;
      for (const std::size_t reader : loop) {
        bool breaks = false;
        for (std::size_t k = graph.FirstInput(reader); k < graph.FirstInput(reader + 1); ++k) {
          const InputUse& use = graph.inputs[k];
          if (use.source == kNone || components.of[use.source] != c) continue;
          loop_lines.push_back(use.line);
          if (!by_list) {
            breaks = breaks ||
                     (use.source != reader && !FeedsThrough(graph, model, use.source, reader, k));
            continue;
          }
          if (use.source < reader) continue;
          if (!delays.empty()) delays += "、";
          delays += StrPrintf("模块%s的输入%s", Caption(names, reader).c_str(), names.InputText(k));
        }
        if (breaks) breaking.push_back(reader);
      }
      if (!algebraic) {
        std::sort(loop_lines.begin(), loop_lines.end());
        std::string text = "环路：" + CaptionList(names, loop) +
                           (by_list ? "；延迟一步发生在" + delays
                                    : "；无直通的模块：" + CaptionList(names, breaking));
        add(FindingKind::Loop, std::move(loop), std::move(loop_lines), std::move(text));
      }
    }
    if (records && graph.FirstInput(b) == graph.FirstInput(b + 1)) {
      add(FindingKind::Note, {b}, {}, StrPrintf("模块%s没有输入", Caption(names, b).c_str()));
    }
    for (std::size_t k = graph.FirstInput(b); k < graph.FirstInput(b + 1); ++k) {
      const InputUse& use = graph.inputs[k];
      const char* const input_name = names.InputText(k);
      if (use.line == kNone) {
        if (records) {
          const double value = model.components[b]->inputs()[k - graph.FirstInput(b)].default_value;
          add(FindingKind::Note, {b}, {},
              StrPrintf("模块%s的输入%s没有连线，记录默认值%s", Caption(names, b).c_str(),
                        input_name, FormatGeneral(value, 6).c_str()));
        }
        continue;
      }
      const ConnLine& line = lines[use.line];
      reported[use.line] = 1;
      if (use.source == kNone) {
        add(FindingKind::Error, {b}, {use.line},
            StrPrintf("连线%s→%s的源不存在，读取0", line.outport.c_str(), line.inport.c_str()));
      } else if (use.source == b && components.size[c] == 1) {
        add(FindingKind::State, {b}, {use.line},
            StrPrintf("模块%s的输入%s读取自身输出%s上一步的值（状态）", Caption(names, b).c_str(),
                      input_name, line.outport.c_str()));
      } else if (by_list && use.source >= b && components.of[use.source] != c) {
        const std::string reader = Caption(names, b);
        const std::string source = Caption(names, use.source);
        add(FindingKind::Delay, {b, use.source}, {use.line},
            StrPrintf("模块%s的输入%s读取%s上一步的值：%s在%s之后运行", reader.c_str(), input_name,
                      line.outport.c_str(), source.c_str(), reader.c_str()));
      }
      for (std::size_t later = graph.next_same[use.line]; later != kNone;
           later = graph.next_same[later]) {
        if (reported[later] != 0) continue;
        reported[later] = 1;
        add(FindingKind::Note, {b}, {later}, UselessLineText(lines[later]));
      }
    }
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (reported[l] == 0 && graph.used[l] == 0) {
      add(FindingKind::Note, {}, {l}, UselessLineText(lines[l]));
    }
  }
  return findings;
}

std::vector<std::uint8_t> DelayedLines(const SimModel& model) {
  const LineGraph graph = BuildGraph(model);
  std::vector<std::uint8_t> delayed(model.connections.size(), 0);
  for (std::size_t b = 0; b < graph.blocks(); ++b) {
    for (std::size_t k = graph.FirstInput(b); k < graph.FirstInput(b + 1); ++k) {
      const InputUse& use = graph.inputs[k];
      if (use.source != kNone && use.source >= b) delayed[use.line] = 1;
    }
  }
  return delayed;
}

std::vector<std::size_t> SignalFlowOrder(const SimModel& model) {
  const LineGraph graph = BuildGraph(model);
  const Components components = FindComponents(graph, AllEdges(graph));
  const std::size_t n = graph.blocks();
  // Constraints: each block after the one before it in its component, and after the source of
  // every edge from another component. They form no cycle, since the components do not.
  std::vector<std::size_t> waiting(n, 0);
  std::vector<std::size_t> next_in_component(n, kNone);
  {
    std::vector<std::size_t> last(components.size.size(), kNone);
    for (std::size_t b = 0; b < n; ++b) {
      std::size_t& previous = last[components.of[b]];
      if (previous != kNone) {
        next_in_component[previous] = b;
        ++waiting[b];
      }
      previous = b;
    }
  }
  const Successors rows =
      FindSuccessors(graph, [&](std::size_t source, std::size_t reader, std::size_t) {
        return components.of[source] != components.of[reader];
      });
  for (const std::size_t reader : rows.readers) ++waiting[reader];

  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t b = 0; b < n; ++b) {
    if (waiting[b] == 0) ready.push(b);
  }
  std::vector<std::size_t> order;
  order.reserve(n);
  const auto release = [&](std::size_t b) {
    if (--waiting[b] == 0) ready.push(b);
  };
  while (!ready.empty()) {
    const std::size_t b = ready.top();
    ready.pop();
    order.push_back(b);
    if (next_in_component[b] != kNone) release(next_in_component[b]);
    for (std::size_t k = rows.first[b]; k < rows.first[b + 1]; ++k) release(rows.readers[k]);
  }
  return order;
}

SolverFlow SolverSignalFlow(const SimModel& model) {
  const LineGraph graph = BuildGraph(model);
  const Successors rows = FeedthroughEdges(graph, model);
  const Components components = FindComponents(graph, rows);
  const std::size_t n = graph.blocks();
  SolverFlow flow;
  flow.algebraic_loops = Loops(components);
  if (!flow.algebraic_loops.empty()) return flow;

  std::vector<std::size_t> waiting(n, 0);
  for (const std::size_t reader : rows.readers) ++waiting[reader];
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t b = 0; b < n; ++b) {
    if (waiting[b] == 0) ready.push(b);
  }
  flow.order.reserve(n);
  while (!ready.empty()) {
    const std::size_t b = ready.top();
    ready.pop();
    flow.order.push_back(b);
    for (std::size_t k = rows.first[b]; k < rows.first[b + 1]; ++k) {
      if (--waiting[rows.readers[k]] == 0) ready.push(rows.readers[k]);
    }
  }
  return flow;
}

std::string AlgebraicLoopMessage(const SimModel& model, const std::vector<std::size_t>& loop) {
  std::string names;
  for (const std::size_t b : loop) {
    if (!names.empty()) names += "、";
    names += model.components[b]->name();
  }
  return StrPrintf("存在代数环：%s。请在环路中加入积分器、单位延迟或其他无直通的模块",
                   names.c_str());
}

}  // namespace tarn
