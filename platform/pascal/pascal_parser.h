#pragma once
#include <memory>
#include "platform/pascal/pascal_engine.h"

namespace pascal_detail {

// Parses a script and resolves every name against the routines of the text,
// the engine's global variables (creating those the text assigns) and its
// registered functions. Throws PasError (syntax) on the first fault.
std::unique_ptr<Program> parseProgram(Engine& engine, const QString& src);

} // namespace pascal_detail
