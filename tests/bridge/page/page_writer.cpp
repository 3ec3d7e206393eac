// Writes the pages of the browser test of the bridge.
//
//   page_writer send DIR            DIR/send.html: the page-bridge script over a
//                                   stand-in of the runtime's postMessage
//   page_writer reply DIR MESSAGES  answers each message of MESSAGES (a JSON
//                                   array of strings, as the page posted them)
//                                   with the host's msgcb and the demo functions,
//                                   and writes DIR/replies.js and receive.html
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tarnwick-bridge/demo_functions.h"
#include "webview2/bridge/msgcb.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

int send(const std::string& dir) {
  std::string page =
      "<!doctype html>\n<meta charset=\"utf-8\">\n<pre id=\"sent\"></pre>\n"
      "<script>window.__posted = []; window.chrome = window.chrome || {};\n"
      "window.chrome.webview = {postMessage: m => window.__posted.push(m)};</script>\n"
      "<script>";
  page.append(webview2::kPageBridgeScript);
  page += "</script>\n<script src=\"cases.js\"></script>\n<script src=\"send.js\"></script>\n";
  return writeFile(dir + "/send.html", page) ? 0 : 1;
}

int reply(const std::string& dir, const std::string& messagesPath) {
  std::ifstream in(messagesPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto messages = nlohmann::json::parse(text.str(), nullptr, false);
  if (!messages.is_array()) {
    std::cerr << "page_writer: " << messagesPath << " is not a JSON array\n";
    return 1;
  }
  webview2::Bindings bindings;
  if (webview2::Error e = tarnwick::bridge_demo::bindAll(bindings)) {
    std::cerr << "page_writer: " << e.message() << "\n";
    return 1;
  }
  std::vector<std::function<void()>> queue;
  std::vector<std::string> scripts;
  for (const auto& message : messages) {
    webview2::msgcb(
        message.get<std::string>(), bindings, [&](std::function<void()> c) { queue.push_back(std::move(c)); },
        [&](std::string_view script) { scripts.emplace_back(script); },
        [](std::string_view line) { std::cerr << line << "\n"; });
  }
  for (auto& closure : queue) closure();
  // Each script as a JavaScript string literal; ASCII only, so the file's
  // encoding cannot change it.
  std::string replies = "window.REPLIES = [\n";
  for (const std::string& script : scripts) {
    replies += nlohmann::json(script).dump(-1, ' ', true) + ",\n";
  }
  replies += "];\n";
  const std::string page =
      "<!doctype html>\n<meta charset=\"utf-8\">\n<pre id=\"result\"></pre>\n"
      "<script src=\"cases.js\"></script>\n<script src=\"replies.js\"></script>\n"
      "<script src=\"receive.js\"></script>\n";
  return writeFile(dir + "/replies.js", replies) && writeFile(dir + "/receive.html", page) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "send") return send(args[1]);
  if (args.size() == 3 && args[0] == "reply") return reply(args[1], args[2]);
  std::cerr << "usage: page_writer send DIR | page_writer reply DIR MESSAGES\n";
  return 2;
}
