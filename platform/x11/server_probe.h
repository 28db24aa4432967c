// The X server's first answer, awaited with a time-out before Xlib is let near it.
#pragma once

// The first contact with the X server (of $DISPLAY) waits at most a time-out: a server that
// accepts the connection and never answers would hold whatever opens it for good. True when
// that happened, said once on standard error; every later caller then gets true at once and
// must not touch the display. False when the server answered, refused, or no X display is set.
bool XServerStalled();
