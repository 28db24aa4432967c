// The null driver: no output at all. A tool or a test that selects it goes through KSS_Init as
// the show does and then calls KSS_Mix itself, as fast as it likes.
#include "sound/output/drivers.h"

static int32_t ListNullDevice(PlatformAudioDeviceFound found, void* context) {
  found("Null output", "null", context);
  return 1;
}

static int32_t StartNullDriver(const OutputRequest&) { return OUTPUT_STARTED; }

static int32_t StopNullDriver() { return 1; }

const OutputDriver kNullDriver = {"null", ListNullDevice, StartNullDriver, StopNullDriver};
