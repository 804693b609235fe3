#include "model_sort.h"

#include <memory>
#include <utility>
#include <vector>

#include "model_check.h"

namespace tarn {

namespace {

// `order[k]` is the place, before the sort, of the block that ends up at place k.
void Arrange(SimModel& model, const std::vector<std::size_t>& order) {
  std::vector<std::unique_ptr<TarnComponent>> arranged;
  arranged.reserve(order.size());
  for (const std::size_t from : order) arranged.push_back(std::move(model.components[from]));
  model.components = std::move(arranged);
  model.Touch();
}

class SortCommand : public Command {
 public:
  SortCommand(SimModel& model, std::vector<std::size_t> order)
      : model_(model), order_(std::move(order)), inverse_(order_.size()) {
    for (std::size_t k = 0; k < order_.size(); ++k) inverse_[order_[k]] = k;
  }
  void Undo() override { Arrange(model_, inverse_); }
  void Redo() override { Arrange(model_, order_); }

 private:
  SimModel& model_;
  std::vector<std::size_t> order_;
  std::vector<std::size_t> inverse_;
};

}  // namespace

bool SortBySignalFlow(SimModel& model, CommandHistory& history) {
  std::vector<std::size_t> order = SignalFlowOrder(model);
  // The order is a permutation of the places; anything else would lose blocks.
  if (order.size() != model.components.size()) return false;
  bool identity = true;
  for (std::size_t k = 0; identity && k < order.size(); ++k) identity = order[k] == k;
  if (identity) return false;
  Arrange(model, order);
  history.Record(std::make_unique<SortCommand>(model, std::move(order)));
  return true;
}

}  // namespace tarn
