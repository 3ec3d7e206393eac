#pragma once

// WebView2.h includes this Windows SDK header, which mingw-w64 does not ship.
// The one type it needs from it, with the SDK's layout.
typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
