// The bridge, message in to reply script out, against the floor under it: a
// bare nlohmann::json::parse of the same message, measured in the same run.
//
// Each round answers every message of a kind many times (msgcb, the queued
// closure run, the script handed to a counting Eval) and parses the same
// message as many times; several rounds give a minimum and a median per
// message, and their ratio.
//
// Then messages of about 4 MB, the kinds a page could send to make the window
// thread work: time per megabyte and the most memory held at once, each
// against the bare parse of the same message, and the unbound name's two
// kinds against each other (two million arguments should cost what one long
// string costs).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/counting_heap.h"
#include "tools/tarnwick-bridge/demo_functions.h"
#include "webview2/bridge/msgcb.h"

namespace {

constexpr int kRounds = 9;
constexpr int kPerRound = 20000;
constexpr int kLargeRounds = 5;

using Clock = std::chrono::steady_clock;

double nanosPer(Clock::time_point start, int count) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

struct Figures {
  double min;
  double median;
};

Figures summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2]};
}

// The message of about `bytes` bytes whose params are `element` repeated,
// comma-separated, inside `open` and `close`.
std::string largeMessage(const char* method, const std::string& open, const std::string& element,
                         const std::string& close, std::size_t bytes) {
  std::string text = std::string(R"({"id":77,"method":")") + method + R"(","params":[)" + open + element;
  const std::size_t end = close.size() + 2;
  while (text.size() + 1 + element.size() + end <= bytes) {
    text += ',';
    text += element;
  }
  text += close + "]}";
  return text;
}

struct Large {
  Figures nanosPerMegabyte;
  double peakPerByte;  // the most held at once, per byte of the message
};

}  // namespace

int main() {
  webview2::Bindings bindings;
  if (tarnwick::bridge_demo::bindAll(bindings)) return 1;
  const std::pair<const char*, std::string> messages[] = {
      {"add", R"({"id":12345,"method":"add","params":[20,22]})"},
      {"join", R"({"id":12346,"method":"join","params":[", ","alpha","beta","gamma","delta"]})"},
      {"echo",
       R"({"id":12347,"method":"echo","params":[{"name":"Tarnwick","tags":["a","b"],"size":[1440,960],"ok":true}]})"},
      {"fail", R"({"id":12348,"method":"fail","params":["not today"]})"},
      {"unbound", R"({"id":12349,"method":"missing","params":[1,2,3]})"},
      // As the host gets it: after the page bridge's token, the reply guarded by it.
      {"add+tok", R"({"id":12345,"method":"add","params":[20,22]})"},
  };
  const std::string token = "0123456789abcdef0123456789abcdef";
  std::size_t sink = 0;
  std::vector<std::function<void()>> queue;
  queue.reserve(1);
  const webview2::DispatchOutlet dispatch = [&](std::function<void()> c) { queue.push_back(std::move(c)); };
  const webview2::EvalOutlet eval = [&](std::string_view script) { sink += script.size(); };
  const webview2::LogOutlet log = [&](std::string_view line) { sink += line.size(); };
  const auto answer = [&](const std::string& text) {
    webview2::msgcb(text, bindings, dispatch, eval, log);
    for (auto& c : queue) c();
    queue.clear();
  };
  const auto answerFromPage = [&](const std::string& posted) {
    webview2::pageMessage(posted, bindings, dispatch, eval, log);
    for (auto& c : queue) c();
    queue.clear();
  };

  std::printf("%-8s %12s %12s %12s %12s %8s %8s\n", "message", "bridge min", "bridge med", "parse min", "parse med",
              "min x", "med x");
  double worstMedianRatio = 0;
  for (const auto& [name, text] : messages) {
    std::vector<double> bridge, parse;
    const bool fromPage = std::string_view(name).ends_with("+tok");
    const std::string posted = fromPage ? token + text : text;
    for (int round = 0; round < kRounds; ++round) {
      auto start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) fromPage ? answerFromPage(posted) : answer(posted);
      bridge.push_back(nanosPer(start, kPerRound));
      start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) sink += nlohmann::json::parse(text).size();
      parse.push_back(nanosPer(start, kPerRound));
    }
    const Figures b = summary(bridge), p = summary(parse);
    std::printf("%-8s %9.0f ns %9.0f ns %9.0f ns %9.0f ns %8.2f %8.2f\n", name, b.min, b.median, p.min, p.median,
                b.min / p.min, b.median / p.median);
    worstMedianRatio = std::max(worstMedianRatio, b.median / p.median);
  }
  std::printf("bridge / bare parse, worst median ratio: %.2f (target: at most 2)\n", worstMedianRatio);

  constexpr std::size_t kLarge = 4 * 1000 * 1000;
  const std::string longString(kLarge - 64, 'x');
  const std::pair<const char*, std::string> large[] = {
      {"one 4 MB string, unbound", largeMessage("missing", "", "\"" + longString + "\"", "", kLarge)},
      {"2M arguments, unbound", largeMessage("missing", "", "1", "", kLarge)},
      {"2M arguments, add(a, b)", largeMessage("add", "", "1", "", kLarge)},
      {"1.3M strings, join(sep, parts...)", largeMessage("join", "", "\"\"", "", kLarge)},
      {"one 4 MB string, echo(value)", largeMessage("echo", "", "\"" + longString + "\"", "", kLarge)},
      {"2M numbers in one array, echo(value)", largeMessage("echo", "[", "1", "]", kLarge)},
  };
  std::printf("\n%-38s %10s %10s %10s %10s %8s %8s %9s %9s\n", "about 4 MB", "bridge min", "bridge med", "parse min",
              "parse med", "min x", "med x", "memory x", "parse mem");
  std::vector<Large> bridgeLarge;
  double worstLargeRatio = 0;
  for (const auto& [name, text] : large) {
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::vector<double> bridge, parse;
    std::size_t bridgePeak = 0, parsePeak = 0;
    for (int round = 0; round < kLargeRounds; ++round) {
      tarnwick::testing::ResetHeapPeak();
      std::size_t base = tarnwick::testing::HeapLive();
      auto start = Clock::now();
      answer(text);
      bridge.push_back(nanosPer(start, 1) / megabytes);
      bridgePeak = std::max(bridgePeak, tarnwick::testing::HeapPeak() - base);
      tarnwick::testing::ResetHeapPeak();
      base = tarnwick::testing::HeapLive();
      start = Clock::now();
      sink += nlohmann::json::parse(text).size();
      parse.push_back(nanosPer(start, 1) / megabytes);
      parsePeak = std::max(parsePeak, tarnwick::testing::HeapPeak() - base);
    }
    const Figures b = summary(bridge), p = summary(parse);
    const double memory = static_cast<double>(bridgePeak) / static_cast<double>(text.size());
    std::printf("%-38s %7.2f ms %7.2f ms %7.2f ms %7.2f ms %8.2f %8.2f %9.2f %9.2f\n", name, b.min / 1e6,
                b.median / 1e6, p.min / 1e6, p.median / 1e6, b.min / p.min, b.median / p.median, memory,
                static_cast<double>(parsePeak) / static_cast<double>(text.size()));
    worstLargeRatio = std::max(worstLargeRatio, b.median / p.median);
    bridgeLarge.push_back({b, memory});
  }
  std::printf("(per megabyte of message; memory: the most held at once, per byte of the message)\n");
  std::printf("large messages, bridge / bare parse per megabyte, worst median ratio: %.2f\n", worstLargeRatio);
  std::printf("unbound name, 2M arguments / one string, time median ratio: %.2f\n",
              bridgeLarge[1].nanosPerMegabyte.median / bridgeLarge[0].nanosPerMegabyte.median);
  // The message itself counted in: both kinds may hold next to nothing more.
  std::printf("unbound name, 2M arguments / one string, memory (message included) ratio: %.2f\n",
              (1 + bridgeLarge[1].peakPerByte) / (1 + bridgeLarge[0].peakPerByte));
  return sink == 0 ? 1 : 0;
}
