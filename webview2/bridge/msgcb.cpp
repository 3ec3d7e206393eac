#include "webview2/bridge/msgcb.h"

#include <exception>
#include <string>

#include "webview2/bridge/callbinding.h"
#include "webview2/base/log.h"
#include "webview2/bridge/reply_script.h"
#include "webview2/bridge/rpc_message.h"

namespace webview2 {
namespace {

void writeLog(const LogOutlet& log, std::string_view line, log::LineKind kind = log::LineKind::Program) {
  if (log) {
    log(line);
  } else {
    log::Println(line, kind);
  }
}

void queueReject(const DispatchOutlet& dispatch, const EvalOutlet& eval, std::string id, Error error) {
  dispatch([eval, id = std::move(id), error = std::move(error)] { eval(rejectScript(id, error.message())); });
}

}  // namespace

void msgcb(std::string_view text, const Bindings& bindings, const DispatchOutlet& dispatch, const EvalOutlet& eval,
           const LogOutlet& log) noexcept {
  try {
    rpcMessage message;
    if (Error e = decodeRpcMessage(text, message)) {
      // Any page may send these in a loop.
      writeLog(log, "invalid RPC message: " + e.message(), log::LineKind::PageCaused);
      return;
    }
    std::string id = idText(message.ID);
    CallResult result = callbinding(message, bindings);
    if (result.error) {
      queueReject(dispatch, eval, std::move(id), std::move(result.error));
      return;
    }
    std::string json = "null";
    if (result.value) {
      if (Error e = result.value(json)) {
        queueReject(dispatch, eval, std::move(id), std::move(e));
        return;
      }
    }
    dispatch(
        [eval, id = std::move(id), json = std::move(json)]() mutable { eval(resolveScript(id, std::move(json))); });
  } catch (const std::exception& e) {
    // Out of memory, or an outlet that threw: the call stays unanswered.
    writeLog(log, std::string("Warning: a page call was not answered: ") + e.what());
  } catch (...) {
    writeLog(log, "Warning: a page call was not answered");
  }
}

}  // namespace webview2
