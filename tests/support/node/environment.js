// Before main: the program sees the environment Node was started with (ctest's ENVIRONMENT
// among it), as a program on the other platforms sees its own, instead of the fixed one
// Emscripten gives a program by default.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  for (var name in process.env) ENV[name] = process.env[name];
});
