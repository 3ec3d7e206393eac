// Text across the runtime's boundary: UTF-16 in, UTF-8 inside, strings handed
// out in COM task memory.

#include <cstring>

#include "standin.h"

namespace standin {

std::string ToUtf8(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // A size of 1 is the terminator alone and 0 is a failed conversion; both become an empty string,
  // which also keeps the subtraction below from going negative.
  if (size <= 1) return std::string();
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The explicit length means no terminator is counted and a zero character inside the text is
  // carried over.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The caller owns the result and frees it with CoTaskMemFree. Empty text still gets a block
// holding its terminator, so null means that the allocation failed, which GiveText relies on.
wchar_t* TaskString(const std::string& text) {
  const std::wstring wide = ToWide(text);
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return out;
}

HRESULT GiveText(const Browser& browser, const std::string& text, LPWSTR* out) {
  STANDIN_ADMIT(browser);
  if (out == nullptr) return E_POINTER;
  *out = TaskString(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

std::string ScriptString(const std::string& text) {
  // JSON's string syntax is JavaScript's, but for two line terminators.
  std::string json = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      // Two bytes are skipped here and the third by the loop's own step, since U+2028 takes three
      // bytes in UTF-8.
      i += 2;
    } else if (json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out.push_back(json[i]);
    }
  }
  return out;
}

}  // namespace standin
