#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// A logged line as it may be kept on disk, where anyone with the user's
// files (a support ticket, a backup) reads it. Addresses lose their query and
// fragment, where pages keep tokens, search terms and personal data, and any
// user name and password before the host, wherever they end: an address runs
// to the next space or control character, whatever it holds, or to the
// closing quote or bracket of one it stands in, where a space or the line's
// end follows that; the script-bearing schemes
// (javascript:, data:, blob:) lose the rest of the line after the scheme:
// all of it may be the page's, and nothing reliably ends it. Control characters become \xNN,
// so a message cannot forge a line of its own or hide text from a reader.
std::string SanitiseLogLine(std::string_view line);

}  // namespace tarnwick
