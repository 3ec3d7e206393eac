#pragma once

// The core browser object, the environment that creates controllers, and the
// handler kinds for environment creation, web messages and permission
// requests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "webview2/edge/ICoreWebViewSettings.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/handler.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

struct ICoreWebView2Controller;
struct iCoreWebView2WebMessageReceivedEventArgs;
struct iCoreWebView2PermissionRequestedEventArgs;

// ICoreWebView2Environment, in the runtime's published order.
struct iCoreWebView2EnvironmentVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc CreateCoreWebView2Controller;
  ComProc CreateWebResourceResponse;
  ComProc GetBrowserVersionString;
  ComProc AddNewBrowserVersionAvailable;
  ComProc RemoveNewBrowserVersionAvailable;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2EnvironmentVtbl, 8);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2EnvironmentVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller, 3);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2EnvironmentVtbl, CreateWebResourceResponse, 4);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2EnvironmentVtbl, GetBrowserVersionString, 5);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2EnvironmentVtbl, AddNewBrowserVersionAvailable, 6);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2EnvironmentVtbl, RemoveNewBrowserVersionAvailable, 7);

struct ICoreWebView2Environment {
  const iCoreWebView2EnvironmentVtbl* vtbl;
};

// ICoreWebView2, in the runtime's published order.
struct iCoreWebView2Vtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetSettings;
  ComProc GetSource;
  ComProc Navigate;
  ComProc NavigateToString;
  ComProc AddNavigationStarting;
  ComProc RemoveNavigationStarting;
  ComProc AddContentLoading;
  ComProc RemoveContentLoading;
  ComProc AddSourceChanged;
  ComProc RemoveSourceChanged;
  ComProc AddHistoryChanged;
  ComProc RemoveHistoryChanged;
  ComProc AddNavigationCompleted;
  ComProc RemoveNavigationCompleted;
  ComProc AddFrameNavigationStarting;
  ComProc RemoveFrameNavigationStarting;
  ComProc AddFrameNavigationCompleted;
  ComProc RemoveFrameNavigationCompleted;
  ComProc AddScriptDialogOpening;
  ComProc RemoveScriptDialogOpening;
  ComProc AddPermissionRequested;
  ComProc RemovePermissionRequested;
  ComProc AddProcessFailed;
  ComProc RemoveProcessFailed;
  ComProc AddScriptToExecuteOnDocumentCreated;
  ComProc RemoveScriptToExecuteOnDocumentCreated;
  ComProc ExecuteScript;
  ComProc CapturePreview;
  ComProc Reload;
  ComProc PostWebMessageAsJson;
  ComProc PostWebMessageAsString;
  ComProc AddWebMessageReceived;
  ComProc RemoveWebMessageReceived;
  ComProc CallDevToolsProtocolMethod;
  ComProc GetBrowserProcessId;
  ComProc GetCanGoBack;
  ComProc GetCanGoForward;
  ComProc GoBack;
  ComProc GoForward;
  ComProc GetDevToolsProtocolEventReceiver;
  ComProc Stop;
  ComProc AddNewWindowRequested;
  ComProc RemoveNewWindowRequested;
  ComProc AddDocumentTitleChanged;
  ComProc RemoveDocumentTitleChanged;
  ComProc GetDocumentTitle;
  ComProc AddHostObjectToScript;
  ComProc RemoveHostObjectFromScript;
  ComProc OpenDevToolsWindow;
  ComProc AddContainsFullScreenElementChanged;
  ComProc RemoveContainsFullScreenElementChanged;
  ComProc GetContainsFullScreenElement;
  ComProc AddWebResourceRequested;
  ComProc RemoveWebResourceRequested;
  ComProc AddWebResourceRequestedFilter;
  ComProc RemoveWebResourceRequestedFilter;
  ComProc AddWindowCloseRequested;
  ComProc RemoveWindowCloseRequested;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2Vtbl, 61);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2Vtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetSettings, 3);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetSource, 4);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, Navigate, 5);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, NavigateToString, 6);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddNavigationStarting, 7);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveNavigationStarting, 8);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddContentLoading, 9);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveContentLoading, 10);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddSourceChanged, 11);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveSourceChanged, 12);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddHistoryChanged, 13);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveHistoryChanged, 14);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddNavigationCompleted, 15);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveNavigationCompleted, 16);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddFrameNavigationStarting, 17);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveFrameNavigationStarting, 18);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddFrameNavigationCompleted, 19);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveFrameNavigationCompleted, 20);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddScriptDialogOpening, 21);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveScriptDialogOpening, 22);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddPermissionRequested, 23);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemovePermissionRequested, 24);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddProcessFailed, 25);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveProcessFailed, 26);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddScriptToExecuteOnDocumentCreated, 27);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveScriptToExecuteOnDocumentCreated, 28);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, ExecuteScript, 29);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, CapturePreview, 30);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, Reload, 31);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, PostWebMessageAsJson, 32);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, PostWebMessageAsString, 33);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddWebMessageReceived, 34);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveWebMessageReceived, 35);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, CallDevToolsProtocolMethod, 36);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetBrowserProcessId, 37);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetCanGoBack, 38);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetCanGoForward, 39);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GoBack, 40);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GoForward, 41);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetDevToolsProtocolEventReceiver, 42);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, Stop, 43);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddNewWindowRequested, 44);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveNewWindowRequested, 45);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddDocumentTitleChanged, 46);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveDocumentTitleChanged, 47);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetDocumentTitle, 48);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddHostObjectToScript, 49);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveHostObjectFromScript, 50);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, OpenDevToolsWindow, 51);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddContainsFullScreenElementChanged, 52);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveContainsFullScreenElementChanged, 53);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, GetContainsFullScreenElement, 54);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddWebResourceRequested, 55);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveWebResourceRequested, 56);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddWebResourceRequestedFilter, 57);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveWebResourceRequestedFilter, 58);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, AddWindowCloseRequested, 59);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2Vtbl, RemoveWindowCloseRequested, 60);

struct ICoreWebView2 {
  const iCoreWebView2Vtbl* vtbl;

  Result<ICoreWebViewSettings*> GetSettings() const;
};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler: The runtime hands over the
// environment (or the HRESULT of its failure).
class iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl {
 public:
  virtual std::uintptr_t EnvironmentCompleted(std::uintptr_t errorCode,
                                              ICoreWebView2Environment* environment) noexcept = 0;

 protected:
  ~iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl() = default;
};

struct iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl, Invoke, 3);

struct iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
  const iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl* impl;
};
static_assert(
    std::is_standard_layout_v<iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> &&
    offsetof(iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>
newICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler(
    iCoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerInvoke(
    std::uintptr_t self, std::uintptr_t errorCode, std::uintptr_t environment) noexcept;

// ICoreWebView2WebMessageReceivedEventHandler: The page posted a web message.
class iCoreWebView2WebMessageReceivedEventHandlerImpl {
 public:
  virtual std::uintptr_t MessageReceived(
      ICoreWebView2* sender, iCoreWebView2WebMessageReceivedEventArgs* args) noexcept = 0;

 protected:
  ~iCoreWebView2WebMessageReceivedEventHandlerImpl() = default;
};

struct iCoreWebView2WebMessageReceivedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2WebMessageReceivedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2WebMessageReceivedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2WebMessageReceivedEventHandlerVtbl, Invoke, 3);

struct iCoreWebView2WebMessageReceivedEventHandler {
  const iCoreWebView2WebMessageReceivedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  iCoreWebView2WebMessageReceivedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<iCoreWebView2WebMessageReceivedEventHandler> &&
              offsetof(iCoreWebView2WebMessageReceivedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2WebMessageReceivedEventHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<iCoreWebView2WebMessageReceivedEventHandler>
newICoreWebView2WebMessageReceivedEventHandler(
    iCoreWebView2WebMessageReceivedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2WebMessageReceivedEventHandlerInvoke(std::uintptr_t self,
                                                                  std::uintptr_t sender,
                                                                  std::uintptr_t args) noexcept;

// ICoreWebView2PermissionRequestedEventHandler: The page asks for a permission.
class iCoreWebView2PermissionRequestedEventHandlerImpl {
 public:
  virtual std::uintptr_t PermissionRequested(
      ICoreWebView2* sender, iCoreWebView2PermissionRequestedEventArgs* args) noexcept = 0;

 protected:
  ~iCoreWebView2PermissionRequestedEventHandlerImpl() = default;
};

struct iCoreWebView2PermissionRequestedEventHandlerVtbl {
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc Invoke;
};
WEBVIEW2_EDGE_SLOT_COUNT(iCoreWebView2PermissionRequestedEventHandlerVtbl, 4);
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(iCoreWebView2PermissionRequestedEventHandlerVtbl);
WEBVIEW2_EDGE_SLOT_AT(iCoreWebView2PermissionRequestedEventHandlerVtbl, Invoke, 3);

struct iCoreWebView2PermissionRequestedEventHandler {
  const iCoreWebView2PermissionRequestedEventHandlerVtbl*
      vtbl;  // the runtime finds the table in the object's first word
  iCoreWebView2PermissionRequestedEventHandlerImpl* impl;
};
static_assert(std::is_standard_layout_v<iCoreWebView2PermissionRequestedEventHandler> &&
              offsetof(iCoreWebView2PermissionRequestedEventHandler, vtbl) == 0);

inline constexpr Iid IID_ICoreWebView2PermissionRequestedEventHandler{
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};

// A handler object of this kind whose events go to `impl`; the owner keeps
// both alive for as long as the runtime may call.
std::unique_ptr<iCoreWebView2PermissionRequestedEventHandler>
newICoreWebView2PermissionRequestedEventHandler(
    iCoreWebView2PermissionRequestedEventHandlerImpl& impl);

// The kind's table entries, called by the runtime.
std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownQueryInterface(
    std::uintptr_t self, std::uintptr_t riid, std::uintptr_t out) noexcept;
std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownAddRef(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerIUnknownRelease(
    std::uintptr_t self) noexcept;
std::uintptr_t _ICoreWebView2PermissionRequestedEventHandlerInvoke(std::uintptr_t self,
                                                                   std::uintptr_t sender,
                                                                   std::uintptr_t args) noexcept;

}  // namespace webview2::edge
