// The bridge, message in to reply script out, against the floor under it: a
// bare nlohmann::json::parse of the same message, measured in the same run.
//
// Each round answers every message of a kind many times (msgcb, the queued
// closure run, the script handed to a counting Eval) and parses the same
// message as many times; several rounds give a minimum and a median per
// message, and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tarnwick-bridge/demo_functions.h"
#include "webview2/bridge/msgcb.h"

namespace {

constexpr int kRounds = 9;
constexpr int kPerRound = 20000;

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
  };
  std::size_t sink = 0;
  std::vector<std::function<void()>> queue;
  queue.reserve(1);
  const webview2::DispatchOutlet dispatch = [&](std::function<void()> c) { queue.push_back(std::move(c)); };
  const webview2::EvalOutlet eval = [&](std::string_view script) { sink += script.size(); };

  std::printf("%-8s %12s %12s %12s %12s %8s %8s\n", "message", "bridge min", "bridge med", "parse min", "parse med",
              "min x", "med x");
  double worstMedianRatio = 0;
  for (const auto& [name, text] : messages) {
    std::vector<double> bridge, parse;
    for (int round = 0; round < kRounds; ++round) {
      auto start = Clock::now();
      for (int i = 0; i < kPerRound; ++i) {
        webview2::msgcb(text, bindings, dispatch, eval);
        for (auto& c : queue) c();
        queue.clear();
      }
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
  return sink == 0 ? 1 : 0;
}
