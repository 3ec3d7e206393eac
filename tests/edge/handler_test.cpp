// The ten handler kinds: shared tables, forwarding of Invoke, reference
// counting that counts nothing, and COM's QueryInterface answers.

#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include <vector>

#include "sim_fixture.h"
#include "webview2/edge/ICoreWebView2Controller2.h"

namespace {

using namespace edge_test;
using edge::ComProc;
using edge::Iid;

// A handler object seen as the runtime sees it: a table of four slots.
struct Kind {
  const char* event;  // the Recorder's name for the delivery
  std::uintptr_t object;
  const Iid* own;
  const void* table;
};

std::vector<Kind> Kinds(SimSession& s) {
  auto kind = [](const char* event, auto& handler, const Iid& own) {
    return Kind{event, reinterpret_cast<std::uintptr_t>(handler.get()), &own, handler->vtbl};
  };
  return {
      kind("EnvironmentCompleted", s.envCompleted,
           edge::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
      kind("ControllerCompleted", s.controllerCompleted,
           edge::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
      kind("MessageReceived", s.webMessageReceived,
           edge::IID_ICoreWebView2WebMessageReceivedEventHandler),
      kind("PermissionRequested", s.permissionRequested,
           edge::IID_ICoreWebView2PermissionRequestedEventHandler),
      kind("WebResourceRequested", s.webResourceRequested,
           edge::IID_ICoreWebView2WebResourceRequestedEventHandler),
      kind("AcceleratorKeyPressed", s.acceleratorKeyPressed,
           edge::IID_ICoreWebView2AcceleratorKeyPressedEventHandler),
      kind("NavigationStarting", s.navigationStarting,
           edge::IID_ICoreWebView2NavigationStartingEventHandler),
      kind("NavigationCompleted", s.navigationCompleted,
           edge::IID_ICoreWebView2NavigationCompletedEventHandler),
      kind("NewWindowRequested", s.newWindowRequested,
           edge::IID_ICoreWebView2NewWindowRequestedEventHandler),
      kind("ProcessFailed", s.processFailed, edge::IID_ICoreWebView2ProcessFailedEventHandler),
  };
}

const ComProc& SlotOf(const Kind& kind, int slot) {
  return static_cast<const ComProc*>(kind.table)[slot];
}

TEST(Handlers, InvokeForwardsBothWordsAndTheAnswerToTheKindsOperation) {
  SimSession s;
  s.recorder.answer = 0x77;
  for (const Kind& kind : Kinds(s)) {
    s.recorder.deliveries.clear();
    auto result = SlotOf(kind, 3).Call(kind.object, std::uintptr_t{0x1111}, std::uintptr_t{0x2222});
    EXPECT_EQ(result.value & 0xFFFFFFFF, 0x77u) << kind.event;
    ASSERT_EQ(s.recorder.deliveries.size(), 1u) << kind.event;
    EXPECT_EQ(s.recorder.deliveries[0].event, kind.event);
    EXPECT_EQ(s.recorder.deliveries[0].first, 0x1111u) << kind.event;
    EXPECT_EQ(s.recorder.deliveries[0].second, 0x2222u) << kind.event;
  }
}

TEST(Handlers, OneTablePerKindSharedByEveryObjectOfTheKind) {
  SimSession first;
  SimSession second;
  std::vector<Kind> a = Kinds(first);
  std::vector<Kind> b = Kinds(second);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].table, b[i].table) << a[i].event;
    EXPECT_NE(a[i].object, b[i].object) << a[i].event;
    for (std::size_t j = i + 1; j < a.size(); ++j) EXPECT_NE(a[i].table, a[j].table);
  }
}

TEST(Handlers, AddRefAndReleaseAnswerOneInAnyBalanceAndLeaveTheObjectUsable) {
  SimSession s;
  for (const Kind& kind : Kinds(s)) {
    for (int slot : {2, 2, 2, 1, 2, 2, 2, 2, 2, 1, 1}) {
      EXPECT_EQ(SlotOf(kind, slot).Call(kind.object).value & 0xFFFFFFFF, 1u) << kind.event;
    }
    std::size_t before = s.recorder.Count(kind.event);
    SlotOf(kind, 3).Call(kind.object, std::uintptr_t{0}, std::uintptr_t{0});
    EXPECT_EQ(s.recorder.Count(kind.event), before + 1) << kind.event;
  }
}

TEST(Handlers, QueryInterfaceFollowsComRules) {
  constexpr std::uintptr_t kJunk = 0xDEADBEEF;
  constexpr std::uint32_t kOk = 0, kNoInterface = 0x80004002, kPointer = 0x80004003,
                          kInvalidArg = 0x80070057;
  const Iid controller2{
      0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
  SimSession s;
  std::vector<Kind> kinds = Kinds(s);
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const Kind& kind = kinds[i];
    const Kind& other = kinds[(i + 1) % kinds.size()];
    struct Case {
      const char* name;
      const Iid* iid;
      std::uint32_t result;
      bool gives_object;
    };
    for (const Case& c :
         {Case{"IUnknown", &edge::IID_IUnknown, kOk, true}, Case{"own id", kind.own, kOk, true},
          Case{"another kind's id", other.own, kNoInterface, false},
          Case{"controller2", &controller2, kNoInterface, false},
          Case{"null id", nullptr, kInvalidArg, false}}) {
      std::uintptr_t out = kJunk;
      auto result = SlotOf(kind, 0).Call(kind.object, c.iid, &out);
      EXPECT_EQ(static_cast<std::uint32_t>(result.value), c.result) << kind.event << ": " << c.name;
      EXPECT_EQ(out, c.gives_object ? kind.object : 0) << kind.event << ": " << c.name;
    }
    auto no_out = SlotOf(kind, 0).Call(kind.object, &edge::IID_IUnknown, std::uintptr_t{0});
    EXPECT_EQ(static_cast<std::uint32_t>(no_out.value), kPointer) << kind.event;
  }
}

}  // namespace

namespace {

// The interface ids as published, written out as text, so that a mistyped
// constant in the product cannot agree with itself.
webview2::edge::Iid ParseIid(const std::string& text) {
  webview2::edge::Iid id{};
  const auto hex = [&](std::size_t at, std::size_t digits) {
    return static_cast<std::uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
  };
  id.Data1 = hex(0, 8);
  id.Data2 = static_cast<std::uint16_t>(hex(9, 4));
  id.Data3 = static_cast<std::uint16_t>(hex(14, 4));
  id.Data4[0] = static_cast<std::uint8_t>(hex(19, 2));
  id.Data4[1] = static_cast<std::uint8_t>(hex(21, 2));
  for (int i = 0; i < 6; ++i) id.Data4[2 + i] = static_cast<std::uint8_t>(hex(24 + 2 * i, 2));
  return id;
}

TEST(InterfaceIds, MatchThePublishedIds) {
  namespace edge = webview2::edge;
  const struct {
    const char* text;
    const edge::Iid& id;
  } cases[] = {
      {"00000000-0000-0000-C000-000000000046", edge::IID_IUnknown},
      {"4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d", edge::IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler},
      {"6c4819f3-c9b7-4260-8127-c9f5bde7f68c", edge::IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler},
      {"57213f19-00e6-49fa-8e07-898ea01ecbd2", edge::IID_ICoreWebView2WebMessageReceivedEventHandler},
      {"15e1c6a3-c72a-4df3-91d7-d097fbec6bfd", edge::IID_ICoreWebView2PermissionRequestedEventHandler},
      {"ab00b74c-15f1-4646-80e8-e76341d25d71", edge::IID_ICoreWebView2WebResourceRequestedEventHandler},
      {"b29c7e28-fa79-41a8-8e44-65811c76dcb2", edge::IID_ICoreWebView2AcceleratorKeyPressedEventHandler},
      {"9adbe429-f36d-432b-9ddc-f8881fbd76e3", edge::IID_ICoreWebView2NavigationStartingEventHandler},
      {"d33a35bf-1c49-4f98-93ab-006e0533fe1c", edge::IID_ICoreWebView2NavigationCompletedEventHandler},
      {"d4c185fe-c81c-4989-97af-2d3fa7ab5651", edge::IID_ICoreWebView2NewWindowRequestedEventHandler},
      {"79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1", edge::IID_ICoreWebView2ProcessFailedEventHandler},
      {"c979903e-d4ca-4228-92eb-47ee3fa96eab", edge::IID_ICoreWebView2Controller2},
  };
  for (const auto& c : cases) {
    const edge::Iid expected = ParseIid(c.text);
    EXPECT_EQ(std::memcmp(&expected, &c.id, sizeof expected), 0) << c.text;
  }
}

}  // namespace
