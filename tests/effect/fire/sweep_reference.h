// The fire surface as the slice sweep built it, every vertex and triangle set as the sweep
// went: a reference for the tests of the surface build.
#pragma once

namespace firereference {

// What PolygoniseFire does, the old way, with slice planes of its own.
void SweepPolygoniseFire();

}  // namespace firereference
