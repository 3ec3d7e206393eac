// A DLL on disk that the in-memory-loaded sample imports from, by name and by
// ordinal, and that a forwarded export of the sample points to.
#include <windows.h>

__declspec(dllexport) int HelperByName(int value) { return 1000 + value; }
__declspec(dllexport) int HelperByOrdinal(int value) { return 7000 + value; }
