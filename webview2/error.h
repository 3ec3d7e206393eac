#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace webview2 {

// An error value returned beside a result. A default-constructed Error means
// success. An error may wrap the error that caused it, so that callers can test
// for the underlying failure while the message carries the whole story.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::uint32_t code = 0)
      : state_(std::make_shared<const State>(State{std::move(message), code, nullptr})) {}
  Error(std::string message, const Error& wrapped)
      : state_(std::make_shared<const State>(State{std::move(message), 0, wrapped.state_})) {}

  explicit operator bool() const noexcept { return state_ != nullptr; }
  // The text of the error; empty for success.
  const std::string& message() const noexcept {
    static const std::string empty;
    return state_ ? state_->message : empty;
  }
  // The operating system's error code, when the error came from one; 0 otherwise.
  std::uint32_t code() const noexcept { return state_ ? state_->code : 0; }
  // The wrapped error, or success when nothing is wrapped.
  Error unwrap() const {
    Error inner;
    if (state_) inner.state_ = state_->wrapped;
    return inner;
  }
  // Whether this error is `other` or wraps it, at any depth.
  bool is(const Error& other) const noexcept {
    for (auto s = state_; s; s = s->wrapped) {
      if (s == other.state_) return true;
    }
    return false;
  }

 private:
  struct State {
    std::string message;
    std::uint32_t code;
    std::shared_ptr<const State> wrapped;
  };
  std::shared_ptr<const State> state_;
};

}  // namespace webview2
