// The fire surface as the slice sweep built it, every vertex and triangle set as the sweep
// went: a reference for the tests of the surface build.
#pragma once

#include "effect/polygonise.h"

namespace firereference {

// What BuildFireSurface does from FireField and CaseTable, the old way, with slice planes of
// its own.
void SweepPolygoniseFire(FireSurface& surface);

}  // namespace firereference
