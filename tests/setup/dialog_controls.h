// Test helper for the setup dialog under Xvfb: where its controls are, from
// the dialog's own layout table, and clicks on them.
#pragma once
#include "tests/support/x_display.h"

#include <cstdint>
#include <utility>

// Middle of a control of the setup dialog, by id (check boxes and radio
// buttons at their box).
std::pair<int, int> Centre(int32_t id);
// Clicks the setup dialog's control `id`.
void ClickControl(const XWindow& dialog, int32_t id);
