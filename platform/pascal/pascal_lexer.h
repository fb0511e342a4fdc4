#pragma once
#include <vector>
#include "platform/pascal/pascal_tree.h"

namespace pascal_detail {

// Splits a script into tokens, the last one of kind End. Comments ({ },
// (* *), //) are skipped; adjacent quoted strings and #nn codes form one
// string literal. Throws PasError (syntax) for a character or literal it
// cannot read.
std::vector<Token> tokenize(const QString& src);

} // namespace pascal_detail
