// The simulator's exports: the loader's environment-creation entry point, the
// installed runtime's entry point that Microsoft's loader calls, and two
// probes for tests.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim.h"

namespace {

std::atomic<bool> started{false};

std::wstring EnvironmentVariable(const wchar_t* name) {
  wchar_t buffer[1024];
  DWORD length = GetEnvironmentVariableW(name, buffer, 1024);
  if (length == 0 || length >= 1024) return std::wstring();
  return std::wstring(buffer, length);
}

sim::Json ReadScript(const std::wstring& path) {
  if (path.empty()) return sim::Json::object();
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) throw std::runtime_error("cannot open the script " + sim::ToUtf8(path.c_str()));
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  return sim::Json::parse(text);
}

sim::Json TextOrNull(const wchar_t* text) {
  return text == nullptr ? sim::Json(nullptr) : sim::Json(sim::ToUtf8(text));
}

// One start of the runtime, from either export: a new session, its entry
// line, and the environment posted to `handler` unless the start is refused.
HRESULT Start(const wchar_t* browser_folder, const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
              ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, sim::Json extra) {
  DWORD entry_last_error = GetLastError();
  // Taken first, so that a start-up benchmark sees when the host asked, not
  // when the simulator had read its script.
  FILETIME requested_at{};
  GetSystemTimePreciseAsFileTime(&requested_at);
  // Sessions, their windows and the string watch live until the process
  // ends: the module must stay, whatever the caller does with its handle.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&Start), &self);
  started = true;
  sim::WatchStrings();
  std::wstring trace_path = EnvironmentVariable(L"TARNWICK_SIM_TRACE");
  sim::Json script;
  std::string script_error;
  try {
    script = ReadScript(EnvironmentVariable(L"TARNWICK_SIM_SCRIPT"));
  } catch (const std::exception& e) {
    script = sim::Json::object();
    script_error = e.what();
  }
  auto* session = new sim::Session(script, trace_path);  // lives until the process ends
  sim::Json entry = {
      {"type", "entry"},
      {"browserFolder", TextOrNull(browser_folder)},
      {"userDataFolder", TextOrNull(user_data_folder)},
      {"options", sim::HexWord(reinterpret_cast<std::uintptr_t>(options))},
      {"handler", handler != nullptr},
      {"thread", GetCurrentThreadId()},
      {"stringWatch", sim::StringWatchActive()},
      {"requestedAt", (static_cast<std::uint64_t>(requested_at.dwHighDateTime) << 32) | requested_at.dwLowDateTime}};
  entry.update(extra);
  session->Trace(entry);
  HRESULT result = S_OK;
  // The runtime lives in the caller's single-threaded apartment and calls
  // back through its message loop; from any other thread it refuses.
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  const bool single_threaded = SUCCEEDED(CoGetApartmentType(&apartment, &qualifier)) &&
                               (apartment == APTTYPE_STA || apartment == APTTYPE_MAINSTA);
  if (!single_threaded) {
    session->Trace({{"type", "error"}, {"text", "not a single-threaded apartment"}});
    result = RPC_E_CHANGED_MODE;
  } else if (!script_error.empty()) {
    session->Trace({{"type", "error"}, {"text", script_error}});
    result = E_INVALIDARG;
  } else if (script.contains("entryResult")) {
    result = sim::ParseHResult(script["entryResult"]);
  } else if (handler == nullptr) {
    result = E_POINTER;
  }
  if (result != S_OK) {
    session->Trace({{"type", "return"}, {"result", sim::HexWord(static_cast<std::uint32_t>(result))}});
    SetLastError(entry_last_error);
    return result;
  }
  Microsoft::WRL::ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(handler);
  const unsigned delay = script.contains("environment") ? script["environment"].value("delay", 0u) : 0u;
  auto deliver = [session, held] {
    HRESULT failure = S_OK;
    if (session->script().contains("environment") && session->script()["environment"].contains("hresult")) {
      failure = sim::ParseHResult(session->script()["environment"]["hresult"]);
    }
    if (SUCCEEDED(failure)) session->environment = sim::Make<sim::Environment>(*session);
    session->Trace({{"type", "event"},
                    {"name", "EnvironmentCompleted"},
                    {"hresult", sim::HexWord(static_cast<std::uint32_t>(failure))}});
    HRESULT hr = held->Invoke(failure, SUCCEEDED(failure) ? session->environment.get() : nullptr);
    session->Trace({{"type", "invoked"},
                    {"handler", "CreateCoreWebView2EnvironmentCompleted"},
                    {"result", sim::HexWord(static_cast<std::uint32_t>(hr))}});
  };
  if (delay > 0) {
    sim::PostLater(delay, deliver);
  } else {
    sim::Post(deliver);
  }
  session->Trace({{"type", "return"}, {"result", "0x0"}});
  SetLastError(entry_last_error);
  return S_OK;
}

}  // namespace

extern "C" {

// The loader's entry point: reads the script named by TARNWICK_SIM_SCRIPT
// and traces to the file named by TARNWICK_SIM_TRACE (both optional; read
// afresh on every call, each call starting a new session). The environment
// arrives later through `handler`.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return Start(browser_folder, user_data_folder, options, handler, sim::Json::object());
}

// What Microsoft's loader calls in an installed runtime's
// EBWebView\x64\EmbeddedBrowserWebView.dll, seen under Wine: two words (1
// and 1 from today's loader, traced as they come), the user data folder, the
// options and a completion handler of the loader's own. The browser folder
// is the loader's business and does not arrive.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(std::uintptr_t first, std::uintptr_t second, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return Start(nullptr, user_data_folder, options, handler,
               {{"export", "CreateWebViewEnvironmentWithOptionsInternal"}, {"loaderWords", {first, second}}});
}

// Sessions live until the process ends, so once one has started the module
// stays (it is pinned then, too).
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return started ? S_FALSE : S_OK;
}

// Strings the simulator handed out that the host has not released yet.
__declspec(dllexport) long SimRuntimeLiveStrings() {
  return sim::LiveStrings();
}

// Whether releases can be observed at all (the process's malloc spy).
__declspec(dllexport) int SimRuntimeStringWatchActive() {
  return sim::StringWatchActive() ? 1 : 0;
}

}  // extern "C"
