#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webview2/host/browser.h"

namespace webview2::testing {

// A browser that records what the host asks of it.
class RecordingBrowser final : public browser {
 public:
  Error embed_result;
  Error failure;
  // Runs inside Embed, as the real browser's start-up wait runs a message loop.
  std::function<void()> during_embed;
  std::vector<std::string> calls;

  Error Embed(HWND window) override {
    embedded_window = reinterpret_cast<std::uintptr_t>(window);
    calls.push_back("Embed");
    if (during_embed) during_embed();
    return embed_result;
  }
  Error Failure() const override { return failure; }
  void Eval(std::string_view script) override { calls.push_back("Eval " + std::string(script)); }
  std::uint64_t Document() const override { return document; }
  void EvalInDocument(std::string_view script, std::uint64_t in_document) override {
    if (in_document == document) Eval(script);
  }
  void Focus() override { calls.push_back("Focus"); }
  void Init(std::string_view script) override { calls.push_back("Init " + std::string(script)); }
  void Navigate(std::string_view url) override { calls.push_back("Navigate " + std::string(url)); }
  void NavigateToString(std::string_view html) override { calls.push_back("NavigateToString " + std::string(html)); }
  Error NotifyParentWindowPositionChanged() override {
    calls.push_back("NotifyParentWindowPositionChanged");
    return Error("ignored by the host");
  }
  void Resize() override { calls.push_back("Resize"); }
  void SetVisible(bool visible) override { calls.push_back(visible ? "SetVisible true" : "SetVisible false"); }
  std::string Url() const override { return url; }
  double Zoom() const override { return zoom; }

  std::uintptr_t embedded_window = 0;
  // The document shown; a test moves it on as a navigation would.
  std::uint64_t document = 0;
  std::string url;
  double zoom = 1.0;
};

}  // namespace webview2::testing
