/*
 * Carries a posted message through to the script that settles the page's call. Both entry points
 * end in answer(), which reads the message, calls the bound function, writes its value as JSON and
 * gives dispatch a closure that builds the reply script and passes it to eval. pageMessage() first
 * splits off the leading token, which travels with the reply, while msgcb() uses an empty one. A
 * message that cannot be read is logged without a reply, except an overlong one whose id is found
 * in its head.
 */
#include "webview2/bridge/msgcb.h"

#include <exception>
#include <optional>
#include <string>

#include "webview2/bridge/callbinding.h"
#include "webview2/base/log.h"
#include "webview2/bridge/reply_script.h"
#include "webview2/bridge/rpc_message.h"

namespace webview2 {
namespace {

constexpr std::string_view kTooLong = "the message is longer than 16 MiB";
static_assert(kMaxMessageBytes == std::size_t{16} << 20, "the texts name the limit");

// An outlet, when set, replaces the default log and receives only the line, without its kind.
void writeLog(const LogOutlet& log, std::string_view line, log::LineKind kind = log::LineKind::Program) {
  if (log) {
    log(line);
  } else {
    log::Println(line, kind);
  }
}

// Any page may send these in a loop.
void writeInvalid(const LogOutlet& log, std::string_view reason) {
  writeLog(log, "invalid RPC message: " + std::string(reason), log::LineKind::PageCaused);
}

// Each closure keeps what its script needs: `token` empty for a reply that
// settles wherever it runs.
void queueReject(const DispatchOutlet& dispatch, const EvalOutlet& eval, std::string id, Error error,
                 std::string_view token) {
  // `token` is a view into the posted text, so it is copied in case the closure runs after that
  // text is gone.
  dispatch([eval, id = std::move(id), error = std::move(error), token = std::string(token)] {
    eval(rejectScript(id, error.message(), token));
  });
}

void answer(std::string_view text, std::string_view token, const Bindings& bindings, const DispatchOutlet& dispatch,
            const EvalOutlet& eval, const LogOutlet& log) noexcept {
  try {
    if (text.size() > kMaxMessageBytes) {
      writeInvalid(log, kTooLong);
      if (const std::optional<std::int64_t> id = idOfHead(text.substr(0, kMaxMessageBytes))) {
        queueReject(dispatch, eval, idText(*id), Error(std::string(kTooLong)), token);
      }
      return;
    }
    rpcCall call;
    if (Error e = readRpcCall(text, call)) {
      writeInvalid(log, e.message());
      return;
    }
    std::string id = idText(call.ID);
    CallResult result = callbinding(call, bindings);
    if (result.error) {
      queueReject(dispatch, eval, std::move(id), std::move(result.error), token);
      return;
    }
    // This stays as it is when the call gave no value, so a method that is not bound resolves with
    // null.
    std::string json = "null";
    if (result.value) {
      // The value is written here, before dispatch, so that a writer's error can still become a
      // rejection.
      if (Error e = result.value(json)) {
        queueReject(dispatch, eval, std::move(id), std::move(e), token);
        return;
      }
    }
    // The closure is mutable so that the JSON can be moved into the script instead of copied; it
    // therefore holds the full reply for one run only.
    dispatch([eval, id = std::move(id), json = std::move(json), token = std::string(token)]() mutable {
      eval(resolveScript(id, std::move(json), token));
    });
  } catch (const std::exception& e) {
    // Out of memory, or an outlet that threw: the call stays unanswered.
    writeLog(log, std::string("Warning: a page call was not answered: ") + e.what());
  } catch (...) {
    writeLog(log, "Warning: a page call was not answered");
  }
}

}  // namespace

void msgcb(std::string_view text, const Bindings& bindings, const DispatchOutlet& dispatch, const EvalOutlet& eval,
           const LogOutlet& log) noexcept {
  answer(text, {}, bindings, dispatch, eval, log);
}

// Checks the form alone: enough characters, and lowercase hexadecimal digits, so "9f" passes and
// "9F" does not.
bool hasPageToken(std::string_view posted) noexcept {
  if (posted.size() < kPageTokenLength) return false;
  for (std::size_t i = 0; i < kPageTokenLength; ++i) {
    const char c = posted[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void pageMessage(std::string_view posted, const Bindings& bindings, const DispatchOutlet& dispatch,
                 const EvalOutlet& eval, const LogOutlet& log) noexcept {
  if (!hasPageToken(posted)) {
    // Building the log line can throw, and an exception leaving this noexcept function would end
    // the program, so a failed log line is dropped.
    try {
      writeInvalid(log, "it does not begin with the page bridge's token");
    } catch (...) {
    }
    return;
  }
  answer(posted.substr(kPageTokenLength), posted.substr(0, kPageTokenLength), bindings, dispatch, eval, log);
}

}  // namespace webview2
