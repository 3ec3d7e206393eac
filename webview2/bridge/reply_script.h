#pragma once

// The scripts that settle a page's pending call:
//   window._rpc[<id>].resolve(<JSON>); window._rpc[<id>] = undefined
//   window._rpc[<id>].reject(<message as a JSON string>); window._rpc[<id>] = undefined

#include <cstdint>
#include <string>
#include <string_view>

namespace webview2 {

//
// With a page token (see msgcb.h), a script settles only in the document whose
// page bridge holds that token:
//   if(window.external?.ownsToken?.("<token>")){<the script above>}

// The call id in decimal, "-" before a negative one.
std::string idText(std::int64_t id);

// `json` must be JSON text (as the writer makes it). A value whose text may
// hold a "__proto__" key is passed through JSON.parse:
//   window._rpc[<id>].resolve(JSON.parse(<the JSON as a string>)); ...
std::string resolveScript(std::string_view id, std::string json, std::string_view token = {});

// The message is written as a JSON string; bytes that are not UTF-8 become
// U+FFFD, so the script can always be written.
std::string rejectScript(std::string_view id, std::string_view message, std::string_view token = {});

}  // namespace webview2
