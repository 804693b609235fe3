#pragma once

#include <QFont>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "draw/display_list.h"

class QPainter;

namespace tarn {

// The 12-pixel "宋体" of labels and axes, falling back to an installed CJK face.
QFont LabelFont();

// Paints a display list. Texts are clipped to their box horizontally (unless kTextNoClip);
// vertically they may overflow the box, so that a 12-pixel font stays legible in a 10-pixel box.
void PaintDisplayList(QPainter& painter, const DisplayList& list);

// Values by text, at most `capacity` of them; a full cache drops the one used least recently.
// What was used in the current round (a paint) is never dropped for another of the same round:
// a paint that needs more than fits keeps reusing what fits, instead of dropping each text just
// before it is needed again.
template <class Value>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // The value kept for `key`, now the most recently used; null when there is none.
  Value* Find(std::string_view key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    it->second->round = round_;
    return &it->second->value;
  }
  // Keeps `value` for `key` (not kept yet) and returns it; null when every value kept was used
  // in this round.
  Value* Insert(std::string key, Value value) {
    if (capacity_ == 0) return nullptr;
    if (order_.size() >= capacity_) {
      if (order_.back().round == round_) return nullptr;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
    order_.push_front(Entry{std::move(key), std::move(value), round_});
    index_.emplace(order_.front().key, order_.begin());
    return &order_.front().value;
  }
  void NewRound() { ++round_; }
  std::size_t size() const { return order_.size(); }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::uint64_t round;
  };
  std::size_t capacity_;
  std::list<Entry> order_;  // most recently used first
  // Views of the entries' own keys, which stay where they are in the list.
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
  std::uint64_t round_ = 0;
};

}  // namespace tarn
