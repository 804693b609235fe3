/*
 * Maps names to slots of one growing array of doubles. A slot number holds until Clear, while
 * growth may move the cells themselves.
 */
#include "sim_database.h"

#include <new>

#include "model/frontend.h"

namespace tarn {

void SimDatabase::Clear() {
  index_.clear();
  values_.clear();
}

std::optional<std::size_t> SimDatabase::CreateElement(Frontend& frontend, const std::string& name) {
  if (auto found = Find(name)) return found;
  try {
    values_.push_back(0.0);
    try {
      index_.emplace(name, values_.size() - 1);
    } catch (const std::bad_alloc&) {
      // Takes the cell back when its name cannot be entered, so that the array and the index keep
      // the same size.
      values_.pop_back();
      throw;
    }
  } catch (const std::bad_alloc&) {
    frontend.ShowMessage("创建数据库元素 " + name + " 出错");
    return std::nullopt;
  }
  return values_.size() - 1;
}

std::optional<std::size_t> SimDatabase::Find(const std::string& name) const {
  const auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::string SimDatabase::GetValueMessage(const std::string& name) {
  return "获取数据库元素 " + name + " 的值出错";
}

}  // namespace tarn
