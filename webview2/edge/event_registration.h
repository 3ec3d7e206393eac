#pragma once

// A handler registered with one event of a runtime object, kept by its token
// and removed when the registration is dropped.

#include <functional>
#include <utility>
#include <vector>

#include "webview2/edge/hresult.h"

namespace webview2::edge {

class EventRegistration {
 public:
  template <typename Source>
  EventRegistration(ComPtr<Source> source, EventRegistrationToken token,
                    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken))
      : remove_([source = std::move(source), token, remove]() noexcept { (source.Get()->*remove)(token); }) {}
  EventRegistration(EventRegistration&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
  EventRegistration& operator=(EventRegistration&& other) noexcept {
    if (this != &other) {
      Remove();
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration() { Remove(); }

  void Remove() noexcept {
    if (auto remove = std::exchange(remove_, nullptr)) remove();
  }
  // The object's process has exited: it has dropped its handlers already and
  // answers nothing any more, so it is not asked.
  void Forget() noexcept { remove_ = nullptr; }

 private:
  std::function<void()> remove_;
};

// Adds `handler` to `source`'s event and keeps the registration in `into`;
// the runtime's answer.
template <typename Source, typename HandlerInterface>
HRESULT Register(std::vector<EventRegistration>& into, const ComPtr<Source>& source,
                 HRESULT (STDMETHODCALLTYPE Source::*add)(HandlerInterface*, EventRegistrationToken*),
                 HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken),
                 const ComPtr<HandlerInterface>& handler) {
  EventRegistrationToken token{};
  const HRESULT added = (source.Get()->*add)(handler.Get(), &token);
  if (SUCCEEDED(added)) into.emplace_back(source, token, remove);
  return added;
}

}  // namespace webview2::edge
