// tarnwick-bridge: answers page call messages as the host does, one per line
// of standard input. For each line it prints one line: the reply script that
// the host would hand to the page, or "invalid RPC message: <reason>" for a
// message that gets no reply. The functions it binds are listed in
// demo_functions.h. A line is everything up to a line feed, any other byte
// included.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/line_filter.h"
#include "tools/tarnwick-bridge/demo_functions.h"
#include "webview2/bridge/msgcb.h"

namespace {

bool writeLine(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fputc('\n', stdout) != EOF;
}

bool answer(const std::string& line, const webview2::Bindings& bindings) {
  std::vector<std::function<void()>> queue;
  bool ok = true;
  const auto print = [&](std::string_view text) { ok = writeLine(text) && ok; };
  webview2::msgcb(
      line, bindings, [&](std::function<void()> closure) { queue.push_back(std::move(closure)); }, print, print);
  // What the window thread would run once the message event has returned.
  for (auto& closure : queue) closure();
  return ok;
}

}  // namespace

int main() {
  webview2::Bindings bindings;
  if (webview2::Error e = tarnwick::bridge_demo::bindAll(bindings)) {
    std::fprintf(stderr, "tarnwick-bridge: %s\n", e.message().c_str());
    return 1;
  }
  return tarnwick::tools::runLineFilter("tarnwick-bridge",
                                        [&](const std::string& line) { return answer(line, bindings); });
}
