// The silent driver's timing: how much output one tick of its timer consumes.
#pragma once

#include <cstdint>

constexpr uintptr_t SILENT_TIMER_ID = 12345678;
constexpr uint32_t SILENT_TIMER_PERIOD_MS = 100;
constexpr int32_t SILENT_TICK_LIMIT_MS = 5000;  // the most one tick makes up after a stall

// Whole milliseconds between two counter readings, truncated, at most SILENT_TICK_LIMIT_MS. At
// 8-bit mono 1000 Hz that is also the byte count to mix. The dropped fraction is lost for good.
int32_t SilentTickMilliseconds(int64_t lastCounter, int64_t counter, int64_t frequency);
