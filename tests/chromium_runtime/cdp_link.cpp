// The connection to Chromium: the relay is started as a Linux process that
// connects back to a socket on 127.0.0.1; messages are NUL-terminated JSON
// both ways. Anything the connection delivers that is not a protocol message
// ends it: the browser is then as good as gone.

#include "standin.h"

#include <ws2tcpip.h>

namespace standin {

namespace {

// How long Chromium may take to connect, on a loaded machine under Wine.
constexpr int kConnectSeconds = 60;

// One argument of a command line, quoted as the Windows rules read it back.
std::wstring Quote(const std::wstring& argument) {
  // Backslashes are counted, not written, until the next character shows whether they stand before
  // a quote, where they must be doubled.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash and a quote become 1 * 2 + 1 = 3 backslashes and the quote, which read back as
    // the original two characters.
    if (c == L'"')
      quoted.append(backslashes * 2 + 1, L'\\');
    else
      quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes are doubled too: a single one left before the closing quote would escape
  // it and run this argument into the next.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace

std::unique_ptr<CdpLink> CdpLink::Start(const Launch& launch, HWND window, UINT wake, HRESULT* failure) {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    *failure = HRESULT_FROM_WIN32(WSAGetLastError());
    return nullptr;
  }
  std::unique_ptr<CdpLink> link(new CdpLink());
  link->window_ = window;
  link->wake_ = wake;
  link->listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname then writes it into `address`, from where
  // it goes to the relay as --port. Listening starts before the relay does, so it cannot connect
  // too early.
  address.sin_port = 0;
  int length = sizeof address;
  if (link->listener_ == INVALID_SOCKET || bind(link->listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(link->listener_, 1) != 0 ||
      getsockname(link->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *failure = HRESULT_FROM_WIN32(WSAGetLastError());
    return nullptr;
  }

  std::wstring command = Quote(launch.python) + L" " + Quote(launch.relay) + L" --port " +
                         std::to_wstring(ntohs(address.sin_port)) + L" " +
                         Quote(L"--user-data-dir=" + ToWide(launch.user_data_dir));
  if (!launch.log.empty()) command += L" " + Quote(L"--log=" + launch.log);
  if (!launch.extra_args.empty()) command += L" " + launch.extra_args;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    *failure = HRESULT_FROM_WIN32(GetLastError());
    return nullptr;
  }
  // The relay's life is told by the connection, not by its handle.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Started last, when the window, wake message and listener are set. The thread uses a raw
  // pointer, which holds because the destructor joins it before the members go.
  link->reader_ = std::thread([raw = link.get()] { raw->Read(); });
  *failure = S_OK;
  return link;
}

CdpLink::~CdpLink() {
  Close();
  if (reader_.joinable()) reader_.join();
}

void CdpLink::Close() {
  // Set before the lock is taken, so a connection accepted meanwhile is not missed: either
  // `socket_` is already stored and is shut down here, or Read stores it later, sees `closed_` and
  // shuts it down itself.
  closed_ = true;
  std::lock_guard<std::mutex> lock(send_mutex_);
  // Only shut down, which ends a waiting recv; Read closes the handle once it has stopped using
  // it.
  if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
  if (listener_ != INVALID_SOCKET) {
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
  }
}

bool CdpLink::Send(const Json& message) {
  // Invalid UTF-8 is replaced in the output; the default handler would throw.
  return SendText(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool CdpLink::SendText(const std::string& text) {
  // Held until the whole message is out: the reader thread sends acknowledgements through here
  // too, and interleaved parts would break the framing.
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (closed_ || socket_ == INVALID_SOCKET) return false;
  std::string framed = text;
  framed.push_back('\0');
  std::size_t sent = 0;
  // send may take only part of the buffer, so the rest is offered again from `sent`.
  while (sent < framed.size()) {
    const int n = send(socket_, framed.data() + sent, static_cast<int>(framed.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::deque<Inbound> CdpLink::Take() {
  std::lock_guard<std::mutex> lock(inbound_mutex_);
  // Cleared under the lock that empties the queue, so an item pushed after this posts a new wake
  // message. The result may be empty.
  wake_posted_ = false;
  return std::exchange(inbound_, {});
}

void CdpLink::Push(Inbound item) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(inbound_mutex_);
    inbound_.push_back(std::move(item));
    // Three items pushed before one Take post a single wake message, enough because Take returns
    // the whole queue.
    post = !wake_posted_;
    wake_posted_ = true;
  }
  if (post) PostMessageW(window_, wake_, 0, 0);
}

// Runs on the reader thread. A connection gives kConnected, then messages and frames in order of
// arrival, then kClosed; without one, kClosed is all that comes.
void CdpLink::Read() {
  // The frames' images are decoded here, through COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener_, &ready);
  timeval wait{kConnectSeconds, 0};
  SOCKET accepted = INVALID_SOCKET;
  if (select(0, &ready, nullptr, nullptr, &wait) == 1) accepted = accept(listener_, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    listener_ = INVALID_SOCKET;
    socket_ = accepted;
    if (closed_ && socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
  }
  if (accepted == INVALID_SOCKET) {
    closed_ = true;
    Push({Inbound::Kind::kClosed, nullptr, nullptr, "the relay did not connect"});
    if (SUCCEEDED(com)) CoUninitialize();
    return;
  }
  BOOL no_delay = TRUE;
  setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  Push({Inbound::Kind::kConnected, nullptr, nullptr, ""});

  std::string pending;
  std::string why = "the browser closed the connection";
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const int n = recv(accepted, chunk.data(), static_cast<int>(chunk.size()), 0);
    if (n <= 0) break;
    pending.append(chunk.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    bool malformed = false;
    // A read may hold several messages or end inside one. With "{}", a NUL and "{" pending, `end`
    // is 2, the object is parsed, `start` becomes 3, and the erase below keeps "{" for the next
    // recv.
    for (std::size_t end; (end = pending.find('\0', start)) != std::string::npos; start = end + 1) {
      Json message = Json::parse(pending.begin() + static_cast<std::ptrdiff_t>(start),
                                 pending.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      // Parsing is told not to throw and gives a discarded value instead. Nothing between two NULs
      // counts as malformed too.
      if (message.is_discarded() || !message.is_object()) {
        why = "the browser sent text that is no protocol message";
        malformed = true;
        break;
      }
      const Json* method = message.contains("method") ? &message["method"] : nullptr;
      if (method != nullptr && *method == "Page.screencastFrame" && message["params"].is_object()) {
        const Json& params = message["params"];
        // Acknowledged at once: Chromium sends the next frame only then.
        Json ack = {{"id", 0},
                    {"method", "Page.screencastFrameAck"},
                    {"params", {{"sessionId", params.value("sessionId", 0)}}}};
        // The outer sessionId routes the command to the page's session; the one in params is the
        // frame's own number.
        if (message.contains("sessionId")) ack["sessionId"] = message["sessionId"];
        SendText(ack.dump());
        // A frame that does not decode is dropped, though already acknowledged, so later ones
        // still come.
        if (auto frame = DecodePng(params.value("data", std::string()))) {
          Push({Inbound::Kind::kFrame, nullptr, std::move(frame), ""});
        }
        continue;
      }
      Push({Inbound::Kind::kMessage, std::move(message), nullptr, ""});
    }
    // The break above leaves only the inner loop; the flag ends the reading as well.
    if (malformed) break;
    pending.erase(0, start);
  }
  closed_ = true;
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    // Closed under the send lock, so no SendText is left using a handle that the system may give
    // out again.
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  Push({Inbound::Kind::kClosed, nullptr, nullptr, why});
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace standin
