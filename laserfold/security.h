// Standard security, revision 2, 40-bit RC4.
#pragma once

#include <string>

#include "laserfold/state.h"

namespace laserfold {

// Computes O, U, P, the file key and the file identifier when a password is given or a
// permission denied; otherwise leaves encryption off.
void PrepareSecurity(LfState& S);
int32_t PermissionValue(const std::string& denied);
void ObjectKey(const LfState& S, int objectNumber, Rc4State& rc4);

} // namespace laserfold
