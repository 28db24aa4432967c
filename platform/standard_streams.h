// The standard descriptors the program is started with.
#pragma once

// Makes sure descriptors 0, 1 and 2 are open, on the null device where one was closed: a file
// the program opens later (the sound log) would otherwise take the number of a closed standard
// output or error, and what is printed there would land in it. Called first thing in main.
// Nothing to do on Windows, whose windowed programs start with no such descriptors.
void PlatformOpenStandardStreams();
