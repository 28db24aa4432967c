// Unit vectors for the engine's own use: the normalising setters and the mesh operations.
#pragma once

#include <cmath>

#include "engine/k3d.h"

// Writes v / |v| (as v * (1 / sqrt(x² + y² + z²))) to *unit and returns true; for a vector
// whose squared length is 0 it leaves *unit alone and returns false, because the quotient
// would be made of NaNs that poison every later frame.
inline bool NormaliseInto(const K3DVector& v, K3DVector* unit) {
  const float squaredLength = v.x * v.x + v.y * v.y + v.z * v.z;
  if (squaredLength == 0.0f) return false;
  const float reciprocal = 1.0f / std::sqrt(squaredLength);
  *unit = {v.x * reciprocal, v.y * reciprocal, v.z * reciprocal};
  return true;
}
