#pragma once

// The WebView2 runtime's declarations as the embedding uses them: Microsoft's
// WebView2.h on top of windows.h, and WRL's ComPtr.

#include <windows.h>
#include <wrl/client.h>

#include <WebView2.h>

// mingw-w64's __uuidof reads a specialisation per interface, which MIDL's
// header (written for MSVC's __declspec(uuid)) does not give. Each one here
// returns the header's own IID_ definition, so no interface id is written
// twice.
#if defined(__MINGW32__)
#define TARNWICK_RUNTIME_UUIDOF(type)         \
  template <>                                 \
  inline const GUID& __mingw_uuidof<type>() { \
    return IID_##type;                        \
  }

TARNWICK_RUNTIME_UUIDOF(ICoreWebView2)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2_11)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2_14)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2Controller)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2Controller2)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2ControllerOptions3)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2Environment)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2Environment10)
TARNWICK_RUNTIME_UUIDOF(ICoreWebView2Settings)

#undef TARNWICK_RUNTIME_UUIDOF
#endif
