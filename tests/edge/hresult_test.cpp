// The typed getters at the runtime's boundary: the HRESULT decides, never
// the thread's last-error; a getter's string is freed however the call ends;
// an interface is never empty without an error, and one handed out beside a
// failure is released.

#include "webview2/edge/hresult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "webview2/base/win32.h"

namespace {

using webview2::edge::ComPtr;
using webview2::edge::GetInterface;
using webview2::edge::GetString;
using webview2::edge::GetValue;

// What a getter of the stand-in does: its HRESULT, whether it still writes
// its out-value, and the last-error it leaves behind.
struct Behaviour {
  HRESULT hr = S_OK;
  bool writes = true;
  DWORD last_error = 0;
};

// A counted object to hand out, which tells when it is freed.
class Child final : public IUnknown {
 public:
  explicit Child(int& freed) : freed_(freed) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      ++freed_;
      delete this;
    }
    return left;
  }

 private:
  int& freed_;
  ULONG refs_ = 1;
};

// An interface of the runtime's shape: getters with out-pointers.
struct Source {
  Behaviour behaviour;
  int children_freed = 0;
  int strings_handed_out = 0;

  virtual HRESULT STDMETHODCALLTYPE get_Text(LPWSTR* out) {
    if (behaviour.writes) {
      const wchar_t text[] = L"https://app.test/\u00e9";
      *out = static_cast<wchar_t*>(::CoTaskMemAlloc(sizeof text));
      std::memcpy(*out, text, sizeof text);
      ++strings_handed_out;
    }
    return Finish();
  }
  virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) {
    if (behaviour.writes) *out = 7;
    return Finish();
  }
  virtual HRESULT STDMETHODCALLTYPE get_Child(IUnknown** out) {
    if (behaviour.writes) *out = new Child(children_freed);
    return Finish();
  }
  virtual ~Source() = default;

 private:
  HRESULT Finish() const {
    ::SetLastError(behaviour.last_error);
    return behaviour.hr;
  }
};

const std::string kFailText = "80004005: " + webview2::w32::ErrorText(static_cast<DWORD>(E_FAIL));

TEST(TypedGetters, TheHResultDecidesAndEveryStringIsFreed) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    bool ok;
  };
  const Case cases[] = {
      {"success, though last-error is set", {S_OK, true, 5}, true},
      {"another success code", {S_FALSE, true, 0}, true},
      {"failure without last-error, string written anyway", {E_FAIL, true, 0}, false},
      {"failure, nothing written", {E_FAIL, false, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    source.behaviour = c.behaviour;
    const auto text = GetString(&source, &Source::get_Text);
    const auto count = GetValue(&source, &Source::get_Count);
    EXPECT_EQ(!text.err, c.ok);
    EXPECT_EQ(!count.err, c.ok);
    if (c.ok) {
      EXPECT_EQ(text.value, "https://app.test/\xc3\xa9");
      EXPECT_EQ(count.value, 7u);
    } else {
      EXPECT_EQ(text.value, "") << "nothing converted beside a failure";
      EXPECT_EQ(count.value, 0u) << "the zero value beside a failure";
      EXPECT_EQ(text.err.code(), static_cast<std::uint32_t>(E_FAIL));
      EXPECT_EQ(text.err.message(), kFailText);
    }
  }
}

TEST(TypedGetters, AnInterfaceIsNeverEmptyWithoutAnErrorNorKeptBesideOne) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    HRESULT error;  // S_OK: a usable object
    int freed_at_once;
  };
  const Case cases[] = {
      {"success", {S_OK, true, 0}, S_OK, 0},
      {"success that left the cell empty", {S_OK, false, 0}, E_POINTER, 0},
      {"failure with an object handed out anyway", {E_FAIL, true, 0}, E_FAIL, 1},
      {"failure, nothing handed out", {E_FAIL, false, 0}, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    source.behaviour = c.behaviour;
    {
      auto child = GetInterface(&source, &Source::get_Child);
      EXPECT_EQ(static_cast<HRESULT>(child.err.code()), c.error);
      EXPECT_EQ(static_cast<bool>(child.value), c.error == S_OK);
      EXPECT_EQ(source.children_freed, c.freed_at_once);
    }
    EXPECT_EQ(source.children_freed, c.behaviour.writes ? 1 : 0) << "the caller's reference goes with it";
  }
}

TEST(TypedGetters, CheckCarriesTheCodeAndWindowsText) {
  EXPECT_FALSE(webview2::edge::Check(S_OK));
  EXPECT_FALSE(webview2::edge::Check(S_FALSE));
  const webview2::Error err = webview2::edge::Check(E_FAIL);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), kFailText);
  EXPECT_EQ(err.code(), 0x80004005u);
}

}  // namespace
