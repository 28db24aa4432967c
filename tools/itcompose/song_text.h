// The song text: a tracker-like source of a module (settings, sample recipes, instruments with
// envelopes, the order list and patterns written row by row). The format is described at the
// top of tools/itcompose/dtchip02.song.
#pragma once

#include <string>

#include "tests/support/itwriter/it_writer.h"

namespace itcompose {

struct ComposeError {
  int line = 0;  // 1-based line of the source, 0 for the whole text
  std::string message;
};

// Builds the module the text describes, its samples synthesised. On failure returns false and
// says where and why in error.
bool ComposeSong(const std::string& text, itwriter::Module& module, ComposeError& error);

}  // namespace itcompose
