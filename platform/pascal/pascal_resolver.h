#pragma once
#include "platform/pascal/pascal_engine.h"

namespace pascal_detail {

// Binds the names of a parsed program to the routines of the text, the
// engine's global variables (creating those the text assigns, sizing the
// arrays) and its registered functions. Throws PasError (syntax) on the
// first name it cannot bind.
void resolveProgram(Engine& engine, Program& program);

} // namespace pascal_detail
