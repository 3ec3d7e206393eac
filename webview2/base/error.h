#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace webview2 {

// Which kind of number an error's code is: Windows' error codes and HRESULTs
// overlap (2 is a file not found, 0x80070002 the same as an HRESULT), so a
// code means nothing without its kind.
enum class CodeKind : std::uint8_t { None, Win32, HResult };

// A failure that callers must tell apart, set by the layer that knows what it
// means, so nobody above has to guess it from numbers or texts.
enum class Mark : std::uint8_t {
  None,
  // The WebView2 runtime is not installed on this machine.
  RuntimeMissing,
};

// An error value returned beside a result. A default-constructed Error means
// success. An error may wrap the error that caused it, so that callers can test
// for the underlying failure while the message carries the whole story.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : Error(std::move(message), CodeKind::None, 0) {}
  Error(std::string message, CodeKind kind, std::uint32_t code)
      : state_(std::make_shared<const State>(State{std::move(message), kind, code, Mark::None, nullptr})) {}
  // Wraps `wrapped`, keeping its code: the outer line says what failed, the
  // code still says why.
  Error(std::string message, const Error& wrapped)
      : state_(std::make_shared<const State>(
            State{std::move(message), wrapped.codeKind(), wrapped.code(), Mark::None, wrapped.state_})) {}

  static Error Win32(std::string message, std::uint32_t code) {
    return Error(std::move(message), CodeKind::Win32, code);
  }
  static Error HResult(std::string message, std::uint32_t code) {
    return Error(std::move(message), CodeKind::HResult, code);
  }

  explicit operator bool() const noexcept { return state_ != nullptr; }
  // The text of the error; empty for success.
  const std::string& message() const noexcept {
    static const std::string empty;
    return state_ ? state_->message : empty;
  }
  // The code the error came with (a wrapping error has its cause's); 0 when none.
  std::uint32_t code() const noexcept { return state_ ? state_->code : 0; }
  CodeKind codeKind() const noexcept { return state_ ? state_->kind : CodeKind::None; }

  // The same error (text, code, cause) with `prefix` before its text: one
  // line that says where, without losing what the error carries.
  Error Prefixed(std::string_view prefix) const {
    if (!state_) return Error();
    Error made;
    State state = *state_;
    state.message.insert(0, prefix);
    made.state_ = std::make_shared<const State>(std::move(state));
    return made;
  }
  // The same error, marked.
  Error Marked(Mark mark) const {
    if (!state_) return Error();
    Error made;
    State state = *state_;
    state.mark = mark;
    made.state_ = std::make_shared<const State>(std::move(state));
    return made;
  }
  // Whether this error or any error it wraps carries `mark`.
  bool marked(Mark mark) const noexcept {
    for (auto s = state_; s; s = s->wrapped) {
      if (s->mark == mark) return true;
    }
    return false;
  }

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
    CodeKind kind;
    std::uint32_t code;
    Mark mark;
    std::shared_ptr<const State> wrapped;
  };
  std::shared_ptr<const State> state_;
};

// A value, or the error that stands in its place (the value is then the
// type's empty value). Unpacks as `auto [value, err] = ...`.
template <typename T>
struct Result {
  T value{};
  Error err;
};

}  // namespace webview2
