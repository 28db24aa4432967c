// Emberbox: the entry point. The command line is not read; the setup dialog is the only input.
// A request from outside to end the program (an interrupt or termination signal) is taken as
// the viewer's own: the dialog closes, or the show ends as on Escape.
#include "app/startup.h"
#include "platform/end_requests.h"
#include "platform/standard_streams.h"

int main() {
  PlatformOpenStandardStreams();
  PlatformWatchEndRequests();
  RunStartup();
}
