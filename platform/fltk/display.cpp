// FLTK ends the process when it cannot open the display itself, so the connection is opened
// here and handed to it. The first contact with the server is made on a thread of its own and
// waited for only so long (XServerStalled).
#include "platform/fltk/display.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/thread.h"

namespace {

constexpr int kFirstAnswerSeconds = 10;

// Shared with the thread that makes the first contact. Freed once that thread is done; after a
// time-out it may still be waiting in XOpenDisplay when the process ends, so it is kept.
struct FirstContact {
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
};

FirstContact* stillWaiting = nullptr;  // after a time-out: kept reachable, never freed

int32_t TryOpening(void* argument) {
  auto* contact = static_cast<FirstContact*>(argument);
  Display* display = XOpenDisplay(nullptr);
  if (display) XCloseDisplay(display);
  std::lock_guard<std::mutex> hold(contact->lock);
  contact->done = true;
  contact->answered.notify_one();
  return 1;
}

bool ProbeStalls() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  auto* contact = new FirstContact;
  uint64_t id = 0;
  PlatformThread* thread = PlatformStartThread("X first contact", TryOpening, contact, &id);
  if (!thread) return false;  // then the contact is made unguarded, as it always was
  PlatformDetachThread(thread);
  std::unique_lock<std::mutex> hold(contact->lock);
  if (contact->answered.wait_for(hold, std::chrono::seconds(kFirstAnswerSeconds),
                                 [contact] { return contact->done; })) {
    hold.unlock();
    delete contact;
    return false;
  }
  stillWaiting = contact;
  std::fprintf(stderr, "The X server at '%s' did not answer within %d seconds\n", name,
               kFirstAnswerSeconds);
  return true;
}

}  // namespace

bool XServerStalled() {
  static std::once_flag probed;
  static bool stalled = false;
  std::call_once(probed, [] { stalled = ProbeStalls(); });
  return stalled;
}

bool OpenFltkDisplay() {
  if (fl_display) return true;
  if (XServerStalled()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
  return true;
}
