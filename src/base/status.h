#pragma once

#include <string>
#include <utility>

namespace tarn {

// The outcome of one of the program's own helpers: success, or a failure with the message that
// says why. Operations with results of their own keep them.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty on success.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)), failed_(true) {}

  std::string message_;
  bool failed_ = false;
};

}  // namespace tarn
