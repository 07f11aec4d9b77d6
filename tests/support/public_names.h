// Test helper: the names in the sequencer's registry of public functions, in
// the order they were registered ("NOTHING" first once GUIO_Init ran).
// Header only; the test links guio.
#pragma once
#include "guio/timeline.h"
#include "runtime/list.h"

#include <string>
#include <vector>

inline std::vector<std::string> RegisteredPublicNames() {
  std::vector<std::string> names;
  const List* registry = GUIO_GetState().registry;
  ListIterator it;
  LIST_Begin(&it, registry);
  for (uint32_t i = 0; i < registry->count; ++i, LIST_Next(&it))
    names.push_back(static_cast<const PublicFunction*>(LIST_CurrentData(&it))->name);
  return names;
}
