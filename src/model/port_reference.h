#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace tarn {

// "block.variable": the text by which lines and the engine's database name a block's variable.
std::string PortReference(std::string_view block_name, std::string_view variable_name);

// One way to read a reference as a block's name, a dot and a variable's name.
struct PortSplit {
  std::string_view block;
  std::string_view variable;
  bool operator==(const PortSplit&) const = default;
};

// Every split of a reference at one of its dots, the shortest block name first; either part may
// be empty. Both names may hold dots, and the engine matches a reference by its whole text, so
// "A.b.c" names input "b.c" of block "A" as well as input "c" of block "A.b": whoever resolves
// a reference tries the splits in this order and takes the first that names a variable.
class PortSplits {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PortSplit;
    using difference_type = std::ptrdiff_t;
    using pointer = const PortSplit*;
    using reference = PortSplit;

    Iterator() = default;
    Iterator(std::string_view text, std::size_t dot) : text_(text), dot_(dot) {}
    PortSplit operator*() const { return {text_.substr(0, dot_), text_.substr(dot_ + 1)}; }
    Iterator& operator++() {
      dot_ = text_.find('.', dot_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return dot_ == other.dot_; }

   private:
    std::string_view text_;
    std::size_t dot_ = std::string_view::npos;
  };

  explicit PortSplits(std::string_view reference) : text_(reference) {}
  Iterator begin() const { return {text_, text_.find('.')}; }
  Iterator end() const { return {text_, std::string_view::npos}; }

 private:
  std::string_view text_;
};

}  // namespace tarn
