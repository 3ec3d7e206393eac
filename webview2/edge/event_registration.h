#pragma once

// A handler registered with one event of a runtime object, kept by its token
// and removed when the registration is dropped.

#include <cstring>
#include <utility>
#include <vector>

#include "webview2/edge/hresult.h"

namespace webview2::edge {

class EventRegistration {
 public:
  template <typename Source>
  EventRegistration(ComPtr<Source> source, EventRegistrationToken token,
                    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken)) noexcept
      : source_(source), token_(token), remove_(&RemoveFrom<Source>) {
    static_assert(sizeof remove <= sizeof method_, "a member function pointer wider than expected");
    std::memcpy(method_, &remove, sizeof remove);
  }
  EventRegistration(EventRegistration&& other) noexcept { Take(other); }
  EventRegistration& operator=(EventRegistration&& other) noexcept {
    if (this != &other) {
      Remove();
      Take(other);
    }
    return *this;
  }
  EventRegistration(const EventRegistration&) = delete;
  EventRegistration& operator=(const EventRegistration&) = delete;
  ~EventRegistration() { Remove(); }

  void Remove() noexcept {
    if (source_ && remove_ != nullptr) remove_(source_.Get(), token_, method_);
    Forget();
  }
  // The object's process has exited: it has dropped its handlers already and
  // answers nothing any more, so it is not asked.
  void Forget() noexcept {
    source_.Reset();
    remove_ = nullptr;
  }

 private:
  // The source is kept as its IUnknown and the remove method as its bytes:
  // one small function per kind of source undoes them, where a std::function
  // per registration site cost a few hundred bytes of the program each.
  using Thunk = void (*)(IUnknown* source, EventRegistrationToken token, const unsigned char* method) noexcept;
  template <typename Source>
  static void RemoveFrom(IUnknown* source, EventRegistrationToken token, const unsigned char* method) noexcept {
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken) = nullptr;
    std::memcpy(&remove, method, sizeof remove);
    (static_cast<Source*>(source)->*remove)(token);
  }
  void Take(EventRegistration& other) noexcept {
    source_ = std::move(other.source_);
    token_ = other.token_;
    remove_ = std::exchange(other.remove_, nullptr);
    std::memcpy(method_, other.method_, sizeof method_);
  }

  ComPtr<IUnknown> source_;
  EventRegistrationToken token_{};
  Thunk remove_ = nullptr;
  alignas(void*) unsigned char method_[2 * sizeof(void*)]{};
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
  if (SUCCEEDED(added)) {
    // Made here and moved in: an emplace_back per kind of source would put a
    // copy of the vector's growth into the program for each of them.
    EventRegistration registration(source, token, remove);
    into.push_back(std::move(registration));
  }
  return added;
}

}  // namespace webview2::edge
