// The half of the render window that needs no toolkit, for the backends whose toolkit has no
// window messages of its own (SDL, the page): the table of window classes, rings of messages,
// the messages keys make, their translation into characters, the delivery to the procedures,
// and window timers. The calls of platform/window.h and platform/timer.h that are the same for
// both are platform/window_loop_calls.cpp's. The Win32 backend keeps its classes in the same
// table; its system does the rest.
//
// Nothing here locks: each backend holds its own lock around what other threads share.
#pragma once

#include <cstdint>

#include "platform/timer.h"
#include "platform/window.h"

// ---------------------------------------------------------------------------------------------
// Window classes

constexpr int32_t kPlatformMaxWindowClasses = 8;

struct PlatformWindowClass {
  char name[64];  // compared up to 63 characters; a longer name is cut there
  PlatformWindowProc procedure;  // null: the entry is free
  PlatformCursor* cursor;
};

// Zero-initialised, an empty table. Classes are never taken out again.
struct PlatformWindowClasses {
  PlatformWindowClass entries[kPlatformMaxWindowClasses];
};

const PlatformWindowClass* PlatformFindWindowClass(const PlatformWindowClasses* classes,
                                                   const char* name);
// Adds a class not in the table yet. Null when the table is full.
PlatformWindowClass* PlatformAddWindowClass(PlatformWindowClasses* classes, const char* name,
                                            PlatformWindowProc procedure, PlatformCursor* cursor);
// PlatformRegisterWindowClass for backends whose classes are theirs alone: a known name takes
// the new cursor when it comes with the same procedure, and fails with another.
int32_t PlatformEnterWindowClass(PlatformWindowClasses* classes, const char* name,
                                 PlatformWindowProc procedure, PlatformCursor* cursor);

// ---------------------------------------------------------------------------------------------
// Rings of messages

// Zero-initialised, an empty ring; a full ring turns further messages away.
template <int32_t kCapacity>
struct PlatformMessageRing {
  PlatformMessage messages[kCapacity];
  int32_t first;
  int32_t count;
};

template <int32_t kCapacity>
bool PlatformAddMessage(PlatformMessageRing<kCapacity>* ring, const PlatformMessage& message) {
  if (ring->count == kCapacity) return false;
  ring->messages[(ring->first + ring->count) % kCapacity] = message;
  ring->count++;
  return true;
}

template <int32_t kCapacity>
bool PlatformTakeMessage(PlatformMessageRing<kCapacity>* ring, PlatformMessage* message) {
  if (ring->count == 0) return false;
  *message = ring->messages[ring->first];
  ring->first = (ring->first + 1) % kCapacity;
  ring->count--;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Keys and characters

// A key-down of key (a code of platform/window_messages.h) with lParam as the system's own
// platform gives it: repeat count 1, bit 30 set when the key was already down.
PlatformMessage PlatformKeyDownMessage(PlatformWindow* window, uintptr_t key, bool repeat);

// The character message a key-down implies: Backspace, Tab, Return and Escape type the
// character of their own code. False for every other message.
bool PlatformCharacterOfKey(const PlatformMessage* message, PlatformMessage* character);

// Reads the code point at the start of UTF-8 text (not at its terminator) and returns how many
// bytes it spans. A lead byte whose continuation bytes are cut short gives the bits read so far
// with *whole false; the next code point then starts at the byte that broke it off.
int32_t PlatformReadCodePoint(const char* text, uint32_t* code, bool* whole);

// ---------------------------------------------------------------------------------------------
// Timers

constexpr int32_t kPlatformMaxWindowTimers = 8;

struct PlatformWindowTimer {
  uintptr_t id;
  uint32_t periodMs;
  double dueMs;  // the next expiry, on the backend's clock of milliseconds
  PlatformTimerTick tick;
  bool active;
};

// Zero-initialised, no timer runs.
struct PlatformWindowTimers {
  PlatformWindowTimer slots[kPlatformMaxWindowTimers];
};

// Starts timer id, or starts it again from nowMs; periods under 10 ms are stretched to 10 ms,
// as the system's own platform does. Returns 0 when every slot is taken.
int32_t PlatformStartWindowTimer(PlatformWindowTimers* timers, uintptr_t id, uint32_t periodMs,
                                 PlatformTimerTick tick, double nowMs);
// Returns 0 when no timer id runs.
int32_t PlatformStopWindowTimer(PlatformWindowTimers* timers, uintptr_t id);
// The earliest timer, when it has fallen due by nowMs: returns 1 with its timer message for
// window and starts its period again from nowMs, so an expiry that finds the window busy is
// delivered once, late. Otherwise returns 0 and, when waitMs is not null, sets it to the time
// until the next expiry (-1: no timer runs).
int32_t PlatformTakeDueWindowTimer(PlatformWindowTimers* timers, PlatformWindow* window,
                                   double nowMs, PlatformMessage* message, double* waitMs);

// ---------------------------------------------------------------------------------------------
// Served by platform/window_loop_calls.cpp, with what the backends tell it

// Sends a window just made its create message, as the system's own platform does; a procedure
// that answers -1 refuses the window, which is then destroyed. Returns the window, or null when
// it was refused.
PlatformWindow* PlatformSendCreateMessage(PlatformWindow* window, PlatformWindowProc procedure);

// The procedure of window's class, which PlatformDispatchMessage hands messages to.
PlatformWindowProc PlatformProcedureOf(PlatformWindow* window);
