#pragma once

// Checks that pin a slot table to the runtime's published layout: the number
// of slots and the position of every named slot. A slot is reached by its
// position alone, so a table off by one calls the wrong method.

#include <cstddef>
#include <type_traits>

#include "webview2/edge/comproc.h"

#define WEBVIEW2_EDGE_SLOT_COUNT(Table, Count)                                      \
  static_assert(std::is_standard_layout_v<Table>, #Table " must be a plain table"); \
  static_assert(sizeof(Table) == (Count) * sizeof(::webview2::edge::ComProc),       \
                #Table " must have " #Count " slots")

#define WEBVIEW2_EDGE_SLOT_AT(Table, Slot, Position)                                     \
  static_assert(offsetof(Table, Slot) == (Position) * sizeof(::webview2::edge::ComProc), \
                #Table "::" #Slot " must be slot " #Position)

// The three slots of IUnknown that open every table.
#define WEBVIEW2_EDGE_IUNKNOWN_SLOTS_AT(Table)     \
  WEBVIEW2_EDGE_SLOT_AT(Table, QueryInterface, 0); \
  WEBVIEW2_EDGE_SLOT_AT(Table, AddRef, 1);         \
  WEBVIEW2_EDGE_SLOT_AT(Table, Release, 2)
