// Writes the pages of the browser test of the bridge.
//
//   page_writer send DIR            DIR/send.html: the page-bridge script over a
//                                   stand-in of the runtime's postMessage
//   page_writer reply DIR MESSAGES  answers each message of MESSAGES (a JSON
//                                   array of strings, as the page posted them,
//                                   each after its document's token) as the host
//                                   does, with the demo functions, and writes
//                                   DIR/replies.js, receive.html (a document
//                                   whose page bridge holds the sender's token)
//                                   and foreign.html (one whose bridge draws
//                                   its own)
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

// A script that makes the next crypto.getRandomValues give the bytes of
// `token`, as the browser would have drawn them for the sender's document.
std::string drawToken(const std::string& token) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < token.size(); i += 2) {
    bytes += (i == 0 ? "" : ",") + std::to_string(std::stoi(token.substr(i, 2), nullptr, 16));
  }
  return "<script>crypto.getRandomValues = a => { a.set([" + bytes +
         "]); delete crypto.getRandomValues; return a; };</script>\n";
}

// A document with the page bridge and window.chrome.webview, which runs the
// replies; `before` runs first.
std::string receivingPage(const std::string& before, bool foreign) {
  std::string page = "<!doctype html>\n<meta charset=\"utf-8\">\n<pre id=\"result\"></pre>\n" + before +
                     "<script>window.chrome = window.chrome || {};\n"
                     "window.chrome.webview = {postMessage: m => {}};</script>\n<script>";
  page.append(webview2::kPageBridgeScript);
  page += "</script>\n";
  if (foreign) page += "<script>window.FOREIGN = true;</script>\n";
  page +=
      "<script src=\"cases.js\"></script>\n<script src=\"replies.js\"></script>\n"
      "<script src=\"receive.js\"></script>\n";
  return page;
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
  std::string token;
  for (const auto& message : messages) {
    const std::string posted = message.get<std::string>();
    if (!webview2::hasPageToken(posted) || (!token.empty() && posted.substr(0, token.size()) != token)) {
      std::cerr << "page_writer: a message without its document's token\n";
      return 1;
    }
    token = posted.substr(0, webview2::kPageTokenLength);
    webview2::pageMessage(
        posted, bindings, [&](std::function<void()> c) { queue.push_back(std::move(c)); },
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
  return writeFile(dir + "/replies.js", replies) &&
                 writeFile(dir + "/receive.html", receivingPage(drawToken(token), false)) &&
                 writeFile(dir + "/foreign.html", receivingPage("", true))
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "send") return send(args[1]);
  if (args.size() == 3 && args[0] == "reply") return reply(args[1], args[2]);
  std::cerr << "usage: page_writer send DIR | page_writer reply DIR MESSAGES\n";
  return 2;
}
