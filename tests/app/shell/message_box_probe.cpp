// Shows a message box from a thread other than the main one and says when it was closed, for
// the test that closes it as a viewer would.
#include <cstdio>
#include <thread>

#include "platform/message_box.h"

int main() {
  std::thread worker(
      [] { PlatformShowMessageBox("Message Box Probe", "Shown from a worker thread"); });
  worker.join();
  std::puts("closed");
  return 0;
}
