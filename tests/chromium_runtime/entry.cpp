// The exports: the loader's entry point, for the stand-in placed beside the
// program as WebView2Loader.dll or carried as its image; and the runtime's own
// entry point, for Microsoft's loader finding the stand-in as the browser
// folder's EBWebView\x64\EmbeddedBrowserWebView.dll.

#include "standin.h"

namespace {

using standin::Browser;
using standin::ComPtr;

// Wine's own export: a Windows path as the Linux path Chromium needs.
std::string UnixPath(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto convert =
      kernel == nullptr
          ? nullptr
          : reinterpret_cast<Convert>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (convert == nullptr) return std::string();
  char* unix_path = convert(path.c_str());
  if (unix_path == nullptr) return std::string();
  std::string out(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

bool MakeFolders(const std::wstring& path) {
  for (std::size_t at = path.find_first_of(L"\\/", 3);; at = path.find_first_of(L"\\/", at + 1)) {
    const std::wstring part = path.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (at == std::wstring::npos) return true;
  }
}

HRESULT CreateEnvironment(const wchar_t* user_data_folder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The runtime lives in its caller's single-threaded apartment and calls
  // back through that thread's message loop; elsewhere it refuses.
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&apartment, &qualifier)) ||
      (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA)) {
    return RPC_E_CHANGED_MODE;
  }
  if (handler == nullptr) return E_POINTER;

  std::wstring folder;
  if (user_data_folder != nullptr && *user_data_folder != L'\0') {
    folder = user_data_folder;
  } else {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return HRESULT_FROM_WIN32(GetLastError());
    folder = std::wstring(temp, length) + L"TarnwickChromiumStandIn";
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // The runtime keeps its profile in EBWebView inside the folder it is given.
  folder += L"\\EBWebView";
  if (!MakeFolders(folder)) return HRESULT_FROM_WIN32(GetLastError());
  const std::string unix_folder = UnixPath(folder);
  if (unix_folder.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);  // not under Wine

  // Windows, a reading thread and objects of ours outlive this call: the
  // code stays loaded for good, whatever the loader does with its module
  // reference (Microsoft's lets go of it once the environment is handed on).
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateEnvironment), &self);

  auto browser = std::make_shared<Browser>(GetCurrentThreadId(), unix_folder, handler);
  browser->self = browser;
  const HRESULT started = browser->Start();
  if (FAILED(started)) return started;
  browser->SetUndeliveredEnvironment(standin::NewEnvironment(browser));
  return S_OK;
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  (void)browser_folder;
  (void)options;
  return CreateEnvironment(user_data_folder, handler);
}

// What Microsoft's loader calls in the runtime it found: two words it
// decides, the user data folder, the options and its own completion handler.
__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool check_running_instance, int runtime_type, PCWSTR user_data_folder,
                                                IUnknown* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  (void)check_running_instance;
  (void)runtime_type;
  (void)options;
  return CreateEnvironment(user_data_folder, handler);
}

// The loader keeps the runtime loaded while objects of it may live.
__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}

}  // extern "C"
