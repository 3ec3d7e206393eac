#pragma once

// A Network List Manager of the test's own, registered for this process in
// place of Windows' (CoRegisterClassObject): Wine's never raises its
// connectivity events, so the test raises them on the sinks the program
// advised, as Windows would when the network comes and goes. Single-threaded
// apartment, the window thread's, as the program's watch is.

#include <windows.h>

#include <netlistmgr.h>

#include <vector>

namespace chromium_test {

class FakeNetworkList {
 public:
  // Registered for the process, or (false) only handed out by ClassObject,
  // as a DLL's DllGetClassObject does.
  explicit FakeNetworkList(bool for_this_process = true);
  ~FakeNetworkList();
  FakeNetworkList(const FakeNetworkList&) = delete;
  FakeNetworkList& operator=(const FakeNetworkList&) = delete;

  bool Registered() const { return cookie_ != 0; }
  // The class object every creation gets (not AddRef'd for the caller).
  IClassFactory* ClassObject() const;
  // The sinks advised and not yet unadvised.
  std::size_t Advised() const;
  // Every sink ever advised, unadvised or not.
  std::size_t EverAdvised() const { return sinks_.size(); }
  // ConnectivityChanged(`now`) on every sink still advised; with `late`, on
  // the unadvised ones too, as an event already on its way when the program
  // unadvised would reach them.
  void Raise(NLM_CONNECTIVITY now, bool late = false);

 private:
  struct Manager;
  struct Sink {
    INetworkListManagerEvents* events = nullptr;  // held until the fake goes
    DWORD cookie = 0;
    bool advised = false;
  };

  bool com_ = false;  // this thread's apartment entered here, left at the end
  std::vector<Sink> sinks_;
  Manager* manager_ = nullptr;
  DWORD cookie_ = 0;
};

}  // namespace chromium_test
