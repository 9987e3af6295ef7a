#pragma once
// The built-in function table: the functions every interpreter knows, in
// a fixed order that the template editors' function lists walk. Calls are
// looked up by name (case matters), so the order decides nothing else.
// Each row carries its signature, so that a call is checked against it
// even where the family that does the work is not in this build: such a
// row answers "<name>() is not available in this build." (status 1).

#include "qmerge/qmerge_interpreter.h"

namespace ostrel {

constexpr int QM_BUILTIN_COUNT = 292;
// The built-ins that serve only mass mailings.
constexpr int QM_MASS_MAIL_BUILTIN_COUNT = 66;

// QM_BUILTIN_COUNT rows, then one whose name is null.
const QMergeFunctionEntry* qmerge_builtin_table();

// The names of the built-ins that serve only mass mailings, then null.
const char* const* qmerge_mass_mail_builtin_names();

// A walk of the table for lists: next gives the rows in order, then null.
struct QMergeBuiltinWalk {
    int cursor = -1;
    const QMergeFunctionEntry* next();
};

} // namespace ostrel
