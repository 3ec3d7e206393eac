#pragma once

// Expanding a raw deflate stream (RFC 1951: no zlib or gzip wrapper) into a
// buffer of exactly the size it must fill. Portable: no Win32.
//
// The stream is what our build packed, but nothing in it is trusted: every
// read stays inside `in`, every write inside `out`, the work is bounded by
// the two sizes, and it allocates nothing (its codes take about 8 KB of
// stack). A stream is accepted only when its last block ends with `out`
// exactly full and nothing but the last byte's unused bits after it.

#include <cstdint>
#include <span>

namespace webview2::webviewloader {

enum class InflateError : std::uint8_t {
  kNone,
  kInputEnds,       // the stream stops inside a block
  kBlockType,       // a block of the reserved type 3
  kStoredLength,    // a stored block's length and its complement disagree
  kTooManyCodes,    // more than 286 length or 30 distance codes declared
  kCodeLengths,     // a code over-subscribed, or incomplete beyond one 1-bit code
  kRepeat,          // a repeat of code lengths with none before it, or past the last
  kUndefinedCode,   // length code 286 or 287, distance code 30 or 31, or one no code has
  kDistanceTooFar,  // a copy from before the first byte written
  kOutputFull,      // more bytes than `out` holds
  kOutputShort,     // the last block ends before `out` is full
  kTrailingBytes,   // whole bytes after the last block
};

InflateError Inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept;

// A few words for an error message; "" for kNone.
const char* InflateErrorText(InflateError error) noexcept;

}  // namespace webview2::webviewloader
