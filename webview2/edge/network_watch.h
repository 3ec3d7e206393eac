#pragma once

// Windows' word that the network is back, while an outage lasts: the Network
// List Manager's connectivity events, on the window thread (its apartment).
// Where Windows has no such manager, or it never speaks (Wine's), nothing
// comes, and the retry timer alone brings the page back.

#include <functional>

struct IConnectionPoint;

namespace webview2::edge {

class NetworkWatch {
 public:
  // `connected` runs on the window thread each time Windows reports a way
  // to the internet again.
  explicit NetworkWatch(std::function<void()> connected) noexcept;
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

 private:
  struct Sink;
  Sink* sink_ = nullptr;
  ::IConnectionPoint* point_ = nullptr;
  unsigned long cookie_ = 0;
};

}  // namespace webview2::edge
