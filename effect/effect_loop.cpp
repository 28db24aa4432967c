// The main loop, the camera orbit and the overlay placement. Nothing here allocates: both text
// buffers and every engine object were made before the first frame.
#include "effect/effect_loop.h"

#include <cmath>

#include "services/clock.h"
#include "services/exit.h"
#include "effect/fire_volume.h"
#include "effect/polygonise.h"
#include "effect/scene.h"
#include "effect/teletype.h"
#include "effect/timeline.h"

namespace {

constexpr double kRadiansPerDegree = 0.0174532925;
constexpr float kFieldOfViewRadiansPerDegree = 0.017453292f;
constexpr double kOrbitRadius = 400;
constexpr double kOrbitCentreDegrees = 90;
constexpr double kOrbitSwingDegrees = 40;

float effectStart = 0;  // application clock seconds at effect time 0
CreditsText Credits;    // the frame's text and the one before it
TeletypeScreen Teletype;  // the show's one screen, on the overlay

float OverlayDistance(K3DCamera* camera, int32_t mode) {
  const float nearPlane = camera->GetNearPlane();
  const float farPlane = camera->GetFarPlane();
  const float depth = (farPlane - nearPlane) * kOverlayDepthEpsilon;
  switch (mode) {
    case OVERLAY_FOREGROUND:
      return nearPlane + depth;
    case OVERLAY_BACKGROUND:
      return farPlane - depth;
  }
  ExitApplication("Bad scene type");
}

void MoveCamera(K3DCamera* camera, float t) {
  const K3DVector position = CameraOrbitPosition(t);
  camera->SetPosition(position);
  camera->SetDirection(position * -1.0f / Length(position));
}

// The teletype only redraws when a character was added; it is cleared and the whole text
// typed again, so it scrolls as a terminal would.
void UpdateCredits(float t) {
  if (!AssembleCredits(Credits, t)) return;
  Teletype.Print(nullptr, static_cast<float>(ElapsedSeconds()));
  uint8_t* pixels = Teletype.Print(Credits.current, static_cast<float>(ElapsedSeconds()));
  Show.overlayTexture->SetImage({Show.overlayWidth, Show.overlayHeight}, pixels, 0);
}

}  // namespace

void PlaceOverlay(K3DObject* overlay, K3DCamera* camera, int32_t mode) {
  const float d = OverlayDistance(camera, mode);
  const float w = d * std::tan(camera->GetHorizontalFieldOfView() * kFieldOfViewRadiansPerDegree);
  const float h = d * std::tan(camera->GetVerticalFieldOfView() * kFieldOfViewRadiansPerDegree);
  overlay->GetVertex(0)->SetPosition({-w, h, 0});
  overlay->GetVertex(1)->SetPosition({w, h, 0});
  overlay->GetVertex(2)->SetPosition({-w, -h, 0});
  overlay->GetVertex(3)->SetPosition({w, -h, 0});
  const K3DVector eye = camera->GetPosition();
  const K3DVector place = eye + camera->GetDirection() * d;
  overlay->SetPosition(place);
  overlay->SetDirection(eye - place);
  overlay->ResetScale();
  overlay->ComputeNormals();
}

const char* ShownCredits() { return Credits.current; }

K3DVector CameraOrbitPosition(float t) {
  const double angle =
      (kOrbitCentreDegrees + kOrbitSwingDegrees * std::sin(static_cast<double>(t))) *
      kRadiansPerDegree;
  return {static_cast<float>(kOrbitRadius * std::cos(angle)), 0,
          static_cast<float>(kOrbitRadius * std::sin(angle))};
}

void StartEffect() {
  Teletype.width = Show.overlayWidth;
  Teletype.height = Show.overlayHeight;
  FireField.StartClock();
  effectStart = static_cast<float>(ElapsedSeconds());
}

float PrepareFrame() {
  const float t = static_cast<float>(ElapsedSeconds() - effectStart);
  PrepareFrameAt(t);
  return t;
}

void PrepareFrameAt(float t) {
  FireField.AdvanceTo(t);
  PolygoniseFire();
  MoveCamera(Show.camera, t);
  UpdateCredits(t);
  PlaceOverlay(Show.overlay, Show.scene->GetActiveCamera(), OVERLAY_FOREGROUND);
}

void RunEffect() {
  StartEffect();
  do {
    PrepareFrame();
    EngineInstance->Render(Show.scene);  // a frame that failed is simply followed by the next
  } while (!EscapePressed.load(std::memory_order_relaxed));
  ReleaseScene();
  ExitApplication(nullptr);
}
