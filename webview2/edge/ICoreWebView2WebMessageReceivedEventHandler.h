/*
 * Binds the web-message event to a C++ interface. The factory turns an implementation into a COM
 * handler, and the event then arrives at MessageReceived with the browser and the message's
 * arguments.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "webview2/edge/handler.h"

namespace webview2::edge {

struct ICoreWebView2;
struct ICoreWebView2WebMessageReceivedEventArgs;

// Must stay equal to the published id, by which COM recognises the interface.
inline constexpr Iid IID_ICoreWebView2WebMessageReceivedEventHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

// ICoreWebView2WebMessageReceivedEventHandler: The page posted a web message.
class ICoreWebView2WebMessageReceivedEventHandlerImpl {
 public:
  // The alias below names this method by address, so a rename has to be made there too.
  virtual std::uintptr_t MessageReceived(
      ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) noexcept = 0;

 protected:
  ~ICoreWebView2WebMessageReceivedEventHandlerImpl() = default;
};

using ICoreWebView2WebMessageReceivedEventHandler =
    Handler<ICoreWebView2WebMessageReceivedEventHandlerImpl, ICoreWebView2*,
            ICoreWebView2WebMessageReceivedEventArgs*,
            &ICoreWebView2WebMessageReceivedEventHandlerImpl::MessageReceived,
            IID_ICoreWebView2WebMessageReceivedEventHandler>;

// The implementation comes in by reference, so the returned pointer owns the handler but not impl.
std::unique_ptr<ICoreWebView2WebMessageReceivedEventHandler>
newICoreWebView2WebMessageReceivedEventHandler(
    ICoreWebView2WebMessageReceivedEventHandlerImpl& impl);

}  // namespace webview2::edge
