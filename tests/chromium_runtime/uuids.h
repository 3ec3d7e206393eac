/*
 * Lets code that uses __uuidof on the WebView2 interfaces build with mingw-w64; for other
 * compilers the header is empty. Each macro line defines one specialisation of __mingw_uuidof that
 * returns the matching IID_ constant by reference. Nothing is included here, so the interfaces and
 * their constants must be declared before this header is read. It must also come before the first
 * __uuidof on a listed interface, because C++ doesn't allow a template to be specialised after it
 * has been instantiated.
 */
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

// The name is pasted after IID_, so ICoreWebView2Environment answers with
// IID_ICoreWebView2Environment. An interface that is newly queried through __uuidof needs its own
// line here, and only one, as a repeated line would define the same specialisation twice. The
// lines stay outside any namespace because the template is a global one.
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
STANDIN_UUIDOF(ICoreWebView2_2)
STANDIN_UUIDOF(ICoreWebView2_3)
STANDIN_UUIDOF(ICoreWebView2_4)
STANDIN_UUIDOF(ICoreWebView2_5)
STANDIN_UUIDOF(ICoreWebView2_6)
STANDIN_UUIDOF(ICoreWebView2_7)
STANDIN_UUIDOF(ICoreWebView2_8)
STANDIN_UUIDOF(ICoreWebView2_9)
STANDIN_UUIDOF(ICoreWebView2_10)
STANDIN_UUIDOF(ICoreWebView2_11)
STANDIN_UUIDOF(ICoreWebView2_12)
STANDIN_UUIDOF(ICoreWebView2_13)
STANDIN_UUIDOF(ICoreWebView2_14)
STANDIN_UUIDOF(ICoreWebView2_15)
STANDIN_UUIDOF(ICoreWebView2_16)
STANDIN_UUIDOF(ICoreWebView2_17)
STANDIN_UUIDOF(ICoreWebView2_18)
STANDIN_UUIDOF(ICoreWebView2_19)
STANDIN_UUIDOF(ICoreWebView2_20)
STANDIN_UUIDOF(ICoreWebView2_21)
STANDIN_UUIDOF(ICoreWebView2_22)
STANDIN_UUIDOF(ICoreWebView2_23)
STANDIN_UUIDOF(ICoreWebView2_24)
STANDIN_UUIDOF(ICoreWebView2Settings)
STANDIN_UUIDOF(ICoreWebView2NavigationStartingEventArgs)
STANDIN_UUIDOF(ICoreWebView2NavigationCompletedEventArgs)
STANDIN_UUIDOF(ICoreWebView2ContentLoadingEventArgs)
STANDIN_UUIDOF(ICoreWebView2NavigationCompletedEventArgs2)
STANDIN_UUIDOF(ICoreWebView2NewWindowRequestedEventArgs)
STANDIN_UUIDOF(ICoreWebView2WebMessageReceivedEventArgs)
STANDIN_UUIDOF(ICoreWebView2ProcessFailedEventArgs)
STANDIN_UUIDOF(ICoreWebView2ServerCertificateErrorDetectedEventArgs)
STANDIN_UUIDOF(ICoreWebView2PermissionRequestedEventArgs)
STANDIN_UUIDOF(ICoreWebView2PermissionRequestedEventArgs2)
STANDIN_UUIDOF(ICoreWebView2PermissionRequestedEventArgs3)
STANDIN_UUIDOF(ICoreWebView2Notification)
STANDIN_UUIDOF(ICoreWebView2NotificationReceivedEventArgs)
STANDIN_UUIDOF(ICoreWebView2Deferral)

#undef STANDIN_UUIDOF
#endif
