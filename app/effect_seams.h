// SEAMS: the two calls start-up makes into the fire effect. Both are stand-ins until the
// effect's scene construction and main loop land; that work replaces this header and
// effect_seams.cpp.
#pragma once

// Builds the scene on the engine (camera, fire object, overlay, lights).
void BuildScene();

// The effect's main loop. Ends only through ExitApplication.
[[noreturn]] void RunEffect();
