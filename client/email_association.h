#pragma once
// Message files (".eml", ".msg" and what the user names) opened by the
// program: the file-type association of the framework (system/assoc) under
// the client's class "Quorvanta Ostrel".

#include "core/string/kx_string.h"

namespace ostrel {

// Associates the extension (8-bit, with or without its dot) with the
// program under the association flags; true when the user wants to
// associate another extension.
bool email_association_apply(const kx::String& extension, int flags);

// The Associate dialog, offering "EML" and "MSG" (command 11398).
void email_association_dialog();

} // namespace ostrel
