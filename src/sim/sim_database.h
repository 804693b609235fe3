#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarn {

class Frontend;

// Named value cells of a run, one per variable, keyed by port reference. The engine resolves
// names to cell indices once per run and then works on the cells directly.
class SimDatabase {
 public:
  void Clear();
  // Index of the element named `name`, created with 0 unless it exists; nothing after the
  // message when the table cannot grow.
  std::optional<std::size_t> CreateElement(Frontend& frontend, const std::string& name);

  std::optional<std::size_t> Find(const std::string& name) const;
  std::size_t Size() const { return values_.size(); }
  // Valid until the next element is created.
  double* Cells() { return values_.data(); }

  // What a run reports when an input names no cell.
  static std::string GetValueMessage(const std::string& name);

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<double> values_;
};

}  // namespace tarn
