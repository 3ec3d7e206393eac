// The simulator's plumbing: sessions and their trace, injected faults, the
// message-only window that delivers work later on the calling thread, and the
// watch on strings handed to the host.

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "sim.h"

namespace sim {

// ---- text ----

std::string ToUtf8(const wchar_t* text) {
  if (text == nullptr) return std::string();
  // A length of -1 makes both calls count the terminating null: "abc" gives 4, empty text gives 1
  // and a failed conversion gives 0. The buffer needs room for that null, and the resize below
  // drops it again.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

std::wstring ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The length is passed explicitly, so no terminator is counted or written and the result needs
  // no trimming.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string HexWord(std::uint64_t value) {
  char buffer[24];
  // No padding, so zero prints as "0x0". Callers cast an HRESULT through uint32 first; widened
  // directly, a negative one would sign-extend to 0xffffffff80004005.
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

HRESULT ParseHResult(const Json& value) {
  // Narrowing to 32 bits lets a script write the signed or the unsigned form: -2147467259 and
  // 2147500037 both become 0x80004005.
  if (value.is_number_integer()) return static_cast<HRESULT>(value.get<std::int64_t>());
  if (value.is_string()) {
    // Base 0 takes the radix from the prefix, so "0x80004005" is read as hex and "5" as decimal.
    // Text that is no number makes stoul throw.
    return static_cast<HRESULT>(std::stoul(value.get<std::string>(), nullptr, 0));
  }
  throw std::runtime_error("an HRESULT is a number or a string such as \"0x80004005\"");
}

// ---- sessions ----

Session::Session(Json script, std::wstring trace_path)
    : script_(std::move(script)), trace_path_(std::move(trace_path)) {
  // Append mode lets several sessions write to one file. With an empty path or a failed open,
  // trace_ stays null and Trace drops its lines.
  if (!trace_path_.empty()) trace_ = _wfopen(trace_path_.c_str(), L"ab");
  if (script_.contains("faults")) {
    for (const Json& item : script_["faults"]) {
      Fault fault;
      fault.call = item.at("call").get<std::string>();
      // Left unset, hresult tells Call::Return to keep the result the method came to by itself.
      if (item.contains("hresult")) fault.hresult = ParseHResult(item["hresult"]);
      fault.last_error = item.value("lastError", 0u);
      fault.write = item.value("write", true);
      // With skip 2 and times 1, the first two matching calls pass, the third gets the fault and
      // later ones pass again. The default times of -1 is never counted down, so that fault does
      // not run out.
      fault.skip = item.value("skip", 0);
      fault.times = item.value("times", -1);
      faults_.push_back(fault);
    }
  }
}

void Session::Trace(Json line) {
  if (trace_ == nullptr) return;
  // AddRef and Release may come from any thread.
  std::lock_guard<std::mutex> lock(trace_mutex_);
  // Numbered under the same lock as the write, so the order of seq is the order of this session's
  // lines in the file.
  line["seq"] = ++seq_;
  // The replace handler substitutes invalid UTF-8; the default one would throw out of whatever
  // call is being traced.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), trace_);
  std::fflush(trace_);
}

std::optional<Fault> Session::TakeFault(const std::string& call) {
  for (Fault& fault : faults_) {
    // A used-up fault is passed over, so a later entry for the same call can take its place. The
    // search stops at the first entry that fires, and entries behind it do not count that call
    // toward their skip.
    if (fault.call != call || fault.times == 0) continue;
    if (fault.skip > 0) {
      --fault.skip;
      continue;
    }
    if (fault.times > 0) --fault.times;
    return fault;
  }
  return std::nullopt;
}

wchar_t* Session::NewString(const std::string& text) {
  std::wstring wide = ToWide(text);
  std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (block == nullptr) return nullptr;
  std::memcpy(block, wide.c_str(), bytes);
  // The block is watched before the host can see it, so its release finds the entry. PreFree
  // removes the entry again.
  WatchString(block, this, text);
  return block;
}

void Session::Show(const std::string& line) {
  recent.push_back(line);
  while (recent.size() > 8) recent.pop_front();
  RefreshBrowserWindow(*this);
}

// ---- objects and host calls ----

std::string GuidText(const GUID& id) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return buffer;
}

ObjectState::ObjectState(Session& session, const char* iface)
    : session_(session), iface_(iface), id_(session.NextObjectId()) {}

// AddRef and Release are answered on any thread and on closed objects, as
// the runtime's are; the trace shows the count after the call.
ULONG ObjectState::TracedAddRef() {
  const long refs = ++refs_;
  session_.Trace(
      {{"type", "call"}, {"object", iface_}, {"id", id_}, {"method", "AddRef"}, {"refs", refs}, {"result", "0x0"}});
  // Set after Trace, whose file writes may change last-error themselves.
  SetLastError(kStrayLastError);
  return static_cast<ULONG>(refs);
}

ULONG ObjectState::TracedRelease() {
  const long refs = --refs_;
  session_.Trace(
      {{"type", "call"}, {"object", iface_}, {"id", id_}, {"method", "Release"}, {"refs", refs}, {"result", "0x0"}});
  SetLastError(kStrayLastError);
  // Deleting comes after the trace, which still reads members. From here on only the local refs
  // may be used.
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs < 0 ? 0 : refs);
}

// Goes past Call, so neither the thread and closed checks nor the scripted faults apply to these
// methods.
HRESULT ObjectState::NotImplemented(const char* method) {
  session_.Trace({{"type", "call"},
                  {"object", iface_},
                  {"id", id_},
                  {"method", "(not implemented)"},
                  {"name", method},
                  {"result", HexWord(static_cast<std::uint32_t>(E_NOTIMPL))}});
  SetLastError(kStrayLastError);
  return E_NOTIMPL;
}

// Checks the thread, then the closed flag, and only then looks for a fault, so a refused call uses
// up none of a fault's skip or times. A refused call is already traced here; its method returns
// Refusal() without going through Return.
Call::Call(ObjectState& self, const char* method) : self_(self) {
  Session& session = self.session();
  // The runtime's objects belong to the thread that created them; a call
  // from another thread is refused and does nothing.
  if (GetCurrentThreadId() != session.thread()) {
    refusal_ = RPC_E_WRONG_THREAD;
    session.Trace({{"type", "call"},
                   {"object", self.iface()},
                   {"id", self.id()},
                   {"method", "(wrong thread)"},
                   {"name", method},
                   {"thread", GetCurrentThreadId()},
                   {"result", HexWord(static_cast<std::uint32_t>(refusal_))}});
  } else if (self.closed) {
    refusal_ = kClosedResult;
    session.Trace({{"type", "call"},
                   {"object", self.iface()},
                   {"id", self.id()},
                   {"method", "(closed)"},
                   {"name", method},
                   {"result", HexWord(static_cast<std::uint32_t>(refusal_))}});
  }
  if (Refused()) {
    SetLastError(kStrayLastError);
    return;
  }
  fault_ = session.TakeFault(std::string(self.iface()) + "." + method);
  line_ = {{"type", "call"}, {"object", self.iface()}, {"id", self.id()}, {"method", method}};
}

HRESULT Call::Return(HRESULT hr) {
  // A fault's hresult replaces even a failure the method found itself. The write flag is only
  // traced here; honouring it is up to the method body, as GetValue does through Writes().
  if (fault_) {
    if (fault_->hresult) hr = *fault_->hresult;
    line_["fault"] = {{"hresult", HexWord(static_cast<std::uint32_t>(hr))},
                      {"lastError", fault_->last_error},
                      {"write", fault_->write}};
  }
  line_["result"] = HexWord(static_cast<std::uint32_t>(hr));
  // The line is moved out, so Return may run once per Call. Tracing comes before SetLastError
  // because writing the file can change last-error. A fault without lastError leaves 0, not the
  // stray value.
  self_.session().Trace(std::move(line_));
  // COM methods promise nothing about last-error, and the real runtime's
  // inner work leaves whatever its last system call set. A caller that reads
  // it as a verdict gets a failure on every healthy call here.
  SetLastError(fault_ ? fault_->last_error : kStrayLastError);
  return hr;
}

std::map<std::string, std::vector<Registration>> Session::CloseBrowser() {
  // Set first: a message already posted for this session is dropped when Deliver sees the flag.
  browser_exited = true;
  for (ObjectState* dead :
       std::initializer_list<ObjectState*>{environment.get(), controller.get(), core.get(), settings.get()}) {
    // The objects stay allocated while references remain; Call answers further method calls with
    // kClosedResult.
    if (dead != nullptr) dead->closed = true;
  }
  if (browser_window != nullptr) DestroyWindow(browser_window);
  browser_window = nullptr;
  // Leaves the session's map empty, so a later Raise finds no handlers. The handler references now
  // belong to the returned map and go when the caller drops it.
  return std::exchange(handlers, {});
}

// ---- later, on the calling thread ----

namespace {

constexpr UINT kRunTask = WM_APP + 0x5E;
constexpr wchar_t kDispatchClass[] = L"TarnwickSimRuntimeDispatch";

// One per thread and used only by that thread, so it needs no lock. Each ready task is matched by
// one posted kRunTask message.
struct Dispatcher {
  HWND window = nullptr;
  std::deque<std::function<void()>> tasks;
  std::map<UINT_PTR, std::function<void()>> later;  // by timer id
  // Starts at 1 because a timer id must not be zero.
  UINT_PTR next_timer = 1;
};

thread_local Dispatcher* this_thread_dispatcher = nullptr;

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  // Looks the module up by an address inside it, so the handle is right for a DLL as well. The
  // reference count is left alone, so no FreeLibrary is owed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

LRESULT CALLBACK DispatchProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Window timers repeat until killed, hence KillTimer before anything else.
  if (message == WM_TIMER) {
    // A delayed task: due now, so it joins the queue of ready ones.
    KillTimer(window, wparam);
    auto* dispatcher = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    auto found = dispatcher->later.find(wparam);
    // KillTimer does not take back a WM_TIMER already in the queue; such a late one finds no entry
    // and is ignored.
    if (found != dispatcher->later.end()) {
      dispatcher->tasks.push_back(std::move(found->second));
      dispatcher->later.erase(found);
      PostMessageW(window, kRunTask, 0, 0);
    }
    return 0;
  }
  if (message == kRunTask) {
    auto* dispatcher = reinterpret_cast<Dispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (dispatcher != nullptr && !dispatcher->tasks.empty()) {
      // Taken off the queue before it runs, because a task may post more work or pump messages,
      // which enters this procedure again. Left at the front, it would run a second time.
      std::function<void()> task = std::move(dispatcher->tasks.front());
      dispatcher->tasks.pop_front();
      // A script mistake (a missing field) must not unwind into the host's
      // message loop.
      try {
        task();
      } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
      }
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Dispatcher& ThisThreadDispatcher() {
  if (this_thread_dispatcher == nullptr) {
    static std::once_flag registered;
    // The window class is registered once per process, while each thread gets its own window.
    std::call_once(registered, [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = DispatchProc;
      window_class.hInstance = ThisModule();
      window_class.lpszClassName = kDispatchClass;
      RegisterClassExW(&window_class);
    });
    auto* dispatcher = new Dispatcher();  // lives as long as the thread's window
    dispatcher->window =
        CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    // Messages sent during CreateWindowExW arrive before this pointer is set; they fall through to
    // DefWindowProcW, which does not need it.
    SetWindowLongPtrW(dispatcher->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dispatcher));
    this_thread_dispatcher = dispatcher;
  }
  return *this_thread_dispatcher;
}

}  // namespace

void Post(std::function<void()> task) {
  Dispatcher& dispatcher = ThisThreadDispatcher();
  // Queued before the message is posted. Tasks run in the order they were posted, and only if this
  // thread pumps messages.
  dispatcher.tasks.push_back(std::move(task));
  PostMessageW(dispatcher.window, kRunTask, 0, 0);
}

void PostLater(unsigned milliseconds, std::function<void()> task) {
  Dispatcher& dispatcher = ThisThreadDispatcher();
  const UINT_PTR id = dispatcher.next_timer++;
  // Stored under its id before the timer starts, for DispatchProc to find. When due, the task goes
  // to the back of the ready queue, so tasks already waiting there run first.
  dispatcher.later[id] = std::move(task);
  SetTimer(dispatcher.window, id, milliseconds, nullptr);
}

// ---- strings handed to the host ----

namespace {

// Keeps its own copy of the text, so the trace shows what was handed out even if the host wrote
// into the block.
struct WatchedString {
  Session* session;
  std::string text;
};

// Guards both watched and spy_registered; strings may be freed on any thread.
std::mutex watch_mutex;
std::unordered_map<void*, WatchedString> watched;
bool spy_registered = false;

// Sees every CoTaskMemFree of the process; reports the ones that release a
// string the simulator handed out.
class StringSpy final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
      *out = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The spy is a static object, so the counts are constants and Release deletes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Requests and pointers pass through unchanged here and in the methods below, so the spy adds no
  // header and blocks allocated before it was registered need no special handling.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override { return request; }
  void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
  // The entry goes before the block is really freed. Afterwards the allocator could hand the same
  // address to a new string, whose entry would then be erased instead.
  void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override {
    WatchedString released{};
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(watch_mutex);
      auto it = watched.find(request);
      if (it != watched.end()) {
        released = std::move(it->second);
        watched.erase(it);
        found = true;
      }
    }
    // Traced after watch_mutex is released, so no file is written while other threads wait to
    // allocate or free strings.
    if (found) released.session->Trace({{"type", "free"}, {"string", released.text}});
    return request;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** new_request, BOOL) override {
    *new_request = request;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

StringSpy string_spy;

}  // namespace

void WatchStrings() {
  std::lock_guard<std::mutex> lock(watch_mutex);
  // Repeated calls register the spy once. A failed registration leaves the flag false, so the next
  // call tries again.
  if (!spy_registered) spy_registered = SUCCEEDED(CoRegisterMallocSpy(&string_spy));
}

bool StringWatchActive() {
  std::lock_guard<std::mutex> lock(watch_mutex);
  // While this is false, no release is seen and the count from LiveStrings cannot fall.
  return spy_registered;
}

long LiveStrings() {
  std::lock_guard<std::mutex> lock(watch_mutex);
  // Counts the strings of all sessions in the process together.
  return static_cast<long>(watched.size());
}

void WatchString(void* block, Session* session, const std::string& text) {
  std::lock_guard<std::mutex> lock(watch_mutex);
  // Assignment replaces an entry left under the same address, so the newest string there is the
  // one reported.
  watched[block] = WatchedString{session, text};
}

}  // namespace sim
