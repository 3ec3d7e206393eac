/*
 * Describes the browser view's COM interface as plain data: a table of method slots and an object
 * that points at that table. A call picks a slot through vtbl and passes the object itself as the
 * first argument, as COM's binary layout demands. Position alone selects the method, so a slot
 * moved, inserted or dropped makes later calls land on the wrong function, whatever the members
 * are called. The list after the table therefore states every member's index a second time. Only
 * GetSettings has a typed wrapper in the struct; the other slots stay reachable through vtbl.
 */
#pragma once

#include "webview2/edge/ICoreWebViewSettings.h"
#include "webview2/edge/comproc.h"
#include "webview2/edge/slots.h"

namespace webview2::edge {

// ICoreWebView2, in the runtime's published order.
struct ICoreWebView2Vtbl {
  // Every COM interface opens with the three IUnknown methods, so the methods of this one start at
  // slot 3.
  ComProc QueryInterface;
  ComProc AddRef;
  ComProc Release;
  ComProc GetSettings;
  ComProc GetSource;
  ComProc Navigate;
  ComProc NavigateToString;
  // Event methods come in pairs: Add takes a handler and fills in a registration token, and the
  // matching Remove takes that token to end the subscription.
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
  // Not an event pair in spite of the names: the script's id arrives later through a completion
  // handler, and that id is what the Remove method takes.
  ComProc AddScriptToExecuteOnDocumentCreated;
  ComProc RemoveScriptToExecuteOnDocumentCreated;
  // Returns before the script has run; the result comes to a completion handler, which needs the
  // thread's message loop to keep turning.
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
  // Host objects are keyed by name, not by token: Remove takes the name that was given here.
  ComProc AddHostObjectToScript;
  ComProc RemoveHostObjectFromScript;
  ComProc OpenDevToolsWindow;
  ComProc AddContainsFullScreenElementChanged;
  ComProc RemoveContainsFullScreenElementChanged;
  ComProc GetContainsFullScreenElement;
  ComProc AddWebResourceRequested;
  ComProc RemoveWebResourceRequested;
  // WebResourceRequested is raised just for requests that match a filter, so a handler added
  // without one hears nothing.
  ComProc AddWebResourceRequestedFilter;
  ComProc RemoveWebResourceRequestedFilter;
  ComProc AddWindowCloseRequested;
  // The table ends here for good, because a published COM interface does not grow: later methods
  // go into derived interfaces, whose tables repeat these slots first.
  ComProc RemoveWindowCloseRequested;
};
// Three IUnknown slots and 58 of the interface's own make 61, one more than the last index, 60.
WEBVIEW2_EDGE_SLOT_COUNT(ICoreWebView2Vtbl, 61);
// Stands for slots 0 to 2, which is why the list below begins at 3.
WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(ICoreWebView2Vtbl);
// An index counts function pointers, not bytes: in a 64-bit process slot 3 lies 3 * 8 = 24 bytes
// into the table.
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetSettings, 3);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetSource, 4);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, Navigate, 5);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, NavigateToString, 6);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddNavigationStarting, 7);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveNavigationStarting, 8);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddContentLoading, 9);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveContentLoading, 10);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddSourceChanged, 11);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveSourceChanged, 12);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddHistoryChanged, 13);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveHistoryChanged, 14);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddNavigationCompleted, 15);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveNavigationCompleted, 16);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddFrameNavigationStarting, 17);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveFrameNavigationStarting, 18);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddFrameNavigationCompleted, 19);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveFrameNavigationCompleted, 20);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddScriptDialogOpening, 21);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveScriptDialogOpening, 22);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddPermissionRequested, 23);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemovePermissionRequested, 24);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddProcessFailed, 25);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveProcessFailed, 26);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddScriptToExecuteOnDocumentCreated, 27);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveScriptToExecuteOnDocumentCreated, 28);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, ExecuteScript, 29);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, CapturePreview, 30);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, Reload, 31);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, PostWebMessageAsJson, 32);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, PostWebMessageAsString, 33);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddWebMessageReceived, 34);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveWebMessageReceived, 35);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, CallDevToolsProtocolMethod, 36);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetBrowserProcessId, 37);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetCanGoBack, 38);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetCanGoForward, 39);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GoBack, 40);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GoForward, 41);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetDevToolsProtocolEventReceiver, 42);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, Stop, 43);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddNewWindowRequested, 44);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveNewWindowRequested, 45);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddDocumentTitleChanged, 46);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveDocumentTitleChanged, 47);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetDocumentTitle, 48);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddHostObjectToScript, 49);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveHostObjectFromScript, 50);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, OpenDevToolsWindow, 51);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddContainsFullScreenElementChanged, 52);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveContainsFullScreenElementChanged, 53);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, GetContainsFullScreenElement, 54);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddWebResourceRequested, 55);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveWebResourceRequested, 56);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddWebResourceRequestedFilter, 57);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveWebResourceRequestedFilter, 58);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, AddWindowCloseRequested, 59);
WEBVIEW2_EDGE_SLOT_AT(ICoreWebView2Vtbl, RemoveWindowCloseRequested, 60);

struct ICoreWebView2 {
  // Must stay the first member, since a COM interface pointer points at the word that holds the
  // table's address. The table belongs to the runtime, hence the const.
  const ICoreWebView2Vtbl* vtbl;

  // Never null without an error. The reference the runtime hands out with the
  // settings stays with the caller's process: nothing here releases it.
  Result<ICoreWebViewSettings*> GetSettings() const;
};

}  // namespace webview2::edge
