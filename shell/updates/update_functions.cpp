/*
 * Builds the two bound functions for pages by filling in webview2::BoundFunction directly. Each
 * invoke returns an Invocation that holds either a result or, for a bad argument, an
 * argumentError.
 */
#include "shell/updates/update_functions.h"

#include <utility>

#include "webview2/bridge/json_codec.h"

namespace tarnwick {

std::string updateStateJson(const UpdateStatus& status) {
  return std::string(R"({"state":")") + status.state + R"(","version":")" + status.version + "\"}";
}

webview2::BoundFunction updateStateFunction(std::function<UpdateStatus()> status) {
  webview2::BoundFunction function;
  function.invoke = [status = std::move(status)](std::span<const std::string_view>) {
    webview2::Invocation called;
    webview2::Returned answer;
    // The status is read when the call is made and its text kept in the closure, so a later write
    // still gives the state of that moment.
    answer.write = [text = updateStateJson(status())](std::string& json) {
      json = text;
      return webview2::Error();
    };
    called.results.push_back(std::move(answer));
    return called;
  };
  return function;
}

webview2::BoundFunction updateRestartFunction(std::function<webview2::Error(std::string page)> restart) {
  webview2::BoundFunction function;
  // Matches the single arguments[0] read below; the two have to change together.
  function.parameters = 1;
  function.invoke = [restart = std::move(restart)](std::span<const std::string_view> arguments) {
    webview2::Invocation called;
    nlohmann::json page;
    if (webview2::Error error = webview2::json::parseArgument(arguments[0], page)) {
      called.argumentError = std::move(error);
    } else if (!page.is_string()) {
      called.argumentError = webview2::Error("the page is not a string");
    } else {
      webview2::Returned answer;
      // The result carries no value, just the error that restart returned. With a bad argument
      // restart is not called.
      answer.errorType = true;
      answer.error = restart(page.get<std::string>());
      called.results.push_back(std::move(answer));
    }
    return called;
  };
  return function;
}

}  // namespace tarnwick
