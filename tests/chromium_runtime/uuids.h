#pragma once

// mingw-w64's __uuidof looks for a specialisation per interface, which MIDL's
// header (written for MSVC's __declspec(uuid)) does not provide: each one
// here answers with the header's own IID_ constant.

#if defined(__MINGW32__)
#define STANDIN_UUIDOF(type)                  \
  template <>                                 \
  inline const GUID& __mingw_uuidof<type>() { \
    return IID_##type;                        \
  }

STANDIN_UUIDOF(ICoreWebView2Environment)
STANDIN_UUIDOF(ICoreWebView2Environment2)
STANDIN_UUIDOF(ICoreWebView2Environment3)
STANDIN_UUIDOF(ICoreWebView2Environment4)
STANDIN_UUIDOF(ICoreWebView2Environment5)
STANDIN_UUIDOF(ICoreWebView2Environment6)
STANDIN_UUIDOF(ICoreWebView2Environment7)
STANDIN_UUIDOF(ICoreWebView2Environment8)
STANDIN_UUIDOF(ICoreWebView2Environment9)
STANDIN_UUIDOF(ICoreWebView2Environment10)
STANDIN_UUIDOF(ICoreWebView2ControllerOptions)
STANDIN_UUIDOF(ICoreWebView2ControllerOptions2)
STANDIN_UUIDOF(ICoreWebView2ControllerOptions3)
STANDIN_UUIDOF(ICoreWebView2Controller)
STANDIN_UUIDOF(ICoreWebView2Controller2)
STANDIN_UUIDOF(ICoreWebView2)
STANDIN_UUIDOF(ICoreWebView2Settings)
STANDIN_UUIDOF(ICoreWebView2NavigationStartingEventArgs)
STANDIN_UUIDOF(ICoreWebView2NavigationCompletedEventArgs)
STANDIN_UUIDOF(ICoreWebView2ContentLoadingEventArgs)
STANDIN_UUIDOF(ICoreWebView2NavigationCompletedEventArgs2)
STANDIN_UUIDOF(ICoreWebView2NewWindowRequestedEventArgs)
STANDIN_UUIDOF(ICoreWebView2WebMessageReceivedEventArgs)
STANDIN_UUIDOF(ICoreWebView2ProcessFailedEventArgs)

#undef STANDIN_UUIDOF
#endif
