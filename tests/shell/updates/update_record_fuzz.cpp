// libFuzzer over the update record's judgement: the first byte splits the
// input into a signature and a record. The signature check accepts whatever
// parses, so the record's JSON is reached too. Nothing may crash, and an
// offer must hold what the judgement promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/updates/update_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = std::min<std::size_t>(data[0], size - 1);
  const std::span<const std::uint8_t> signature(data + 1, split);
  const std::span<const std::uint8_t> record(data + 1 + split, size - 1 - split);
  const tarnwick::Version own{1, 0, 0};
  const auto judged = tarnwick::judgeUpdateRecord(
      record, signature, own, [](std::span<const std::uint8_t>, const tarnwick::P256Signature&) { return true; },
      [](std::string_view url) { return url.starts_with("https://"); });
  if (judged.offer) {
    if (!(own < judged.offer->version) || judged.offer->size == 0 || judged.offer->size > tarnwick::kMaxUpdateBytes) {
      std::abort();
    }
  }
  return 0;
}
