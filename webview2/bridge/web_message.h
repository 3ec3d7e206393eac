#pragma once

// A page's web message, read from the runtime's JSON form of it. The string
// form the runtime also offers is NUL-terminated, so a NUL inside the message
// would end it early and the rest would be lost unseen; the JSON form escapes
// every NUL. Portable: the embedding hands the runtime's UTF-16 over.

#include <cstddef>
#include <string>

namespace webview2 {

struct WebMessageText {
  // A string message's text in UTF-8, whole; empty for a message of another
  // kind (an object, a number, ...) and for JSON text that is not a string.
  std::string text;
  bool isString = false;
  // The text is longer than the limit it was read with: `text` holds only a
  // little more than that many bytes of its beginning, and the rest was not
  // read.
  bool cut = false;
};

// `json`: the runtime's JSON form of a message, NUL-terminated (JSON text
// holds no raw NUL). Escaped and unpaired surrogates become U+FFFD, as they
// do in every text the bridge reads.
WebMessageText readWebMessageJson(const char16_t* json, std::size_t limit);

// For the echo of a message the page bridge posted: the JSON form of the
// message without its page token (msgcb.h), in the same buffer: the token's
// last unit becomes the opening quote, and the pointer to it is returned.
// `json` itself when it does not begin with a token.
char16_t* dropPageToken(char16_t* json) noexcept;

}  // namespace webview2
