/*
 * Carries a badge from the page to text for display. The script gives the top-level page
 * setAppBadge and clearAppBadge, which post null or a whole number and resolve without waiting for
 * an answer. ReadAppBadge checks that argument again in its JSON form, and the other two functions
 * turn the result into a short label and a longer description.
 */
#include "webview2/bridge/app_badge.h"

#include <charconv>

namespace webview2 {

namespace {
// The same bound as 9007199254740991 in the script.
constexpr std::uint64_t kLargestCount = (std::uint64_t{1} << 53) - 1;
}  // namespace

// Kept to one expression so it can run before any page script; the promise's
// rejection is the TypeError itself, as in a browser.
const std::string_view kAppBadgeScript =
    "(()=>{if(window!==window.top||!window.external||typeof window.external.invoke!=='function')return;"
    "let n=0;const post=v=>{const id=-(++n)-1e12;(window._rpc=window._rpc||{})[id]={resolve(){},reject(){}};"
    "window.external.invoke(JSON.stringify({id,method:'__tarnwick_app_badge',params:[v]}))};"
    "const range=v=>{const x=Number(v);if(!Number.isFinite(x))throw new TypeError("
    "\"Failed to execute 'setAppBadge' on 'Navigator': Value is not a finite number.\");"
    "const t=Math.trunc(x);if(t<0||t>9007199254740991)throw new TypeError("
    "\"Failed to execute 'setAppBadge' on 'Navigator': Value is outside the 'unsigned long long' value range.\");"
    "return t===0?0:t};"
    "const define=(name,f)=>Object.defineProperty(Navigator.prototype,name,{value:f,writable:true,configurable:true});"
    "define('setAppBadge',function(v){try{post(v===undefined?null:range(v));return Promise.resolve()}"
    "catch(e){return Promise.reject(e)}});"
    "define('clearAppBadge',function(){post(0);return Promise.resolve()})})()";

Result<AppBadge> ReadAppBadge(std::span<const std::string_view> arguments) {
  if (arguments.size() != 1) return {AppBadge{}, Error("the badge takes one argument")};
  const std::string_view text = arguments[0];
  // Sent by setAppBadge() without a value: a badge with no count, distinct from 0, which clears.
  if (text == "null") return {AppBadge{}, Error()};
  std::uint64_t count = 0;
  // Takes digits only, so "-1" fails at once; "3.5" stops at the point and is refused because end
  // falls short of the text.
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (failed != std::errc() || end != text.data() + text.size() || count > kLargestCount) {
    return {AppBadge{}, Error("the badge is not null or a whole number from 0 to 2^53 - 1")};
  }
  return {AppBadge{count}, Error()};
}

std::string AppBadgeLabel(const AppBadge& badge) {
  // No count and 0 both give an empty label; only badge.count tells them apart.
  if (!badge.count || *badge.count == 0) return {};
  if (*badge.count > 9) return "9+";
  return std::string(1, static_cast<char>('0' + *badge.count));
}

// Not capped like the label: 12 gives "12 unread" here but "9+" there.
std::string AppBadgeDescription(const AppBadge& badge) {
  if (!badge.count) return "unread";
  return std::to_string(*badge.count) + " unread";
}

}  // namespace webview2
