// The toolkit-free half of the render window: classes, keys and timers.
#include "platform/window_loop.h"

#include <cstring>

#include "platform/window_messages.h"

// ---------------------------------------------------------------------------------------------
// Window classes

static bool HasName(const PlatformWindowClass& entry, const char* name) {
  // Compares at most 63 characters, the most an entry stores, so a longer name still matches the
  // entry that was cut from it.
  return std::strncmp(entry.name, name, sizeof entry.name - 1) == 0;
}

const PlatformWindowClass* PlatformFindWindowClass(const PlatformWindowClasses* classes,
                                                   const char* name) {
  for (const PlatformWindowClass& entry : classes->entries) {
    if (entry.procedure && HasName(entry, name)) return &entry;
  }
  return nullptr;
}

PlatformWindowClass* PlatformAddWindowClass(PlatformWindowClasses* classes, const char* name,
                                            PlatformWindowProc procedure, PlatformCursor* cursor) {
  for (PlatformWindowClass& entry : classes->entries) {
    if (entry.procedure) continue;
    // strncpy writes no terminator when name fills all 63 characters, so the last byte is set by
    // hand.
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = '\0';
    // A non-null procedure is what marks the entry as taken, for the search here and in
    // PlatformFindWindowClass.
    entry.procedure = procedure;
    entry.cursor = cursor;
    return &entry;
  }
  return nullptr;
}

int32_t PlatformEnterWindowClass(PlatformWindowClasses* classes, const char* name,
                                 PlatformWindowProc procedure, PlatformCursor* cursor) {
  // The table is the caller's, so the entry found may be changed.
  auto* known = const_cast<PlatformWindowClass*>(PlatformFindWindowClass(classes, name));
  if (!known) return PlatformAddWindowClass(classes, name, procedure, cursor) ? 1 : 0;
  if (known->procedure != procedure) return 0;
  // Windows look their class up by name, so a repeated registration replaces the cursor in place
  // and uses no second entry.
  known->cursor = cursor;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Keys and characters

PlatformMessage PlatformKeyDownMessage(PlatformWindow* window, uintptr_t key, bool repeat) {
  // A first press gives lParam 1, a repeat 0x40000001: bit 30 over the repeat count of 1.
  intptr_t wasDown = repeat ? (intptr_t{1} << 30) : 0;
  return {window, PLATFORM_WM_KEYDOWN, key, wasDown | 1};
}

bool PlatformCharacterOfKey(const PlatformMessage* message, PlatformMessage* character) {
  if (message->message != PLATFORM_WM_KEYDOWN) return false;
  switch (message->wParam) {
    case PLATFORM_KEY_BACKSPACE:
    case PLATFORM_KEY_TAB:
    case PLATFORM_KEY_RETURN:
    case PLATFORM_KEY_ESCAPE:
      *character = {message->window, PLATFORM_WM_CHAR, message->wParam, message->lParam};
      return true;
    default:
      return false;
  }
}

int32_t PlatformReadCodePoint(const char* text, uint32_t* code, bool* whole) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t value = bytes[0];
  // The lead byte tells how many continuation bytes follow, and the shifted mask strips its length
  // bits: 0x1F for one, 0x0F for two, 0x07 for three. The bytes C3 A9 give 3, then (3 << 6) | 0x29
  // = 0xE9, with 2 returned.
  int32_t following = value >= 0xF0 ? 3 : value >= 0xE0 ? 2 : value >= 0xC0 ? 1 : 0;
  if (following) value &= 0x3F >> following;
  int32_t read = 1;
  // The terminator is no continuation byte, so a cut-short sequence stops there.
  for (; read <= following && (bytes[read] & 0xC0) == 0x80; read++) {
    value = (value << 6) | (bytes[read] & 0x3F);
  }
  *code = value;
  *whole = read == following + 1;
  return read;
}

// ---------------------------------------------------------------------------------------------
// Timers

int32_t PlatformStartWindowTimer(PlatformWindowTimers* timers, uintptr_t id, uint32_t periodMs,
                                 PlatformTimerTick tick, double nowMs) {
  PlatformWindowTimer* slot = nullptr;
  for (PlatformWindowTimer& timer : timers->slots) {
    if (timer.active && timer.id == id) {
      slot = &timer;
      break;
    }
    // Only remembers the first free slot and keeps looking: a running timer with this id may sit
    // further on, and taking the free slot at once would leave two timers under one id.
    if (!timer.active && !slot) slot = &timer;
  }
  if (!slot) return 0;
  periodMs = periodMs < 10 ? 10 : periodMs;
  *slot = {id, periodMs, nowMs + periodMs, tick, true};
  return 1;
}

int32_t PlatformStopWindowTimer(PlatformWindowTimers* timers, uintptr_t id) {
  for (PlatformWindowTimer& timer : timers->slots) {
    if (timer.active && timer.id == id) {
      // Clearing the flag is enough to free the slot, since starting a timer overwrites every
      // field.
      timer.active = false;
      return 1;
    }
  }
  return 0;
}

int32_t PlatformTakeDueWindowTimer(PlatformWindowTimers* timers, PlatformWindow* window,
                                   double nowMs, PlatformMessage* message, double* waitMs) {
  PlatformWindowTimer* earliest = nullptr;
  for (PlatformWindowTimer& timer : timers->slots) {
    // The strict comparison lets the lower slot win when two timers are due at the same time.
    if (timer.active && (!earliest || timer.dueMs < earliest->dueMs)) earliest = &timer;
  }
  if (!earliest || earliest->dueMs > nowMs) {
    if (waitMs) *waitMs = earliest ? earliest->dueMs - nowMs : -1;
    return 0;
  }
  // Counts from nowMs, not from the missed due time, so expiries don't pile up: a 40 ms timer due
  // at 100 but taken at 250 is next due at 290, and those at 140, 180 and 220 are skipped.
  earliest->dueMs = nowMs + earliest->periodMs;
  *message = {window, PLATFORM_WM_TIMER, earliest->id,
              reinterpret_cast<intptr_t>(earliest->tick)};
  return 1;
}
