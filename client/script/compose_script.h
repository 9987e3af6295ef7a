#pragma once
// The template merges of the compose command: a Q-Merge interpreter with
// the client's compose functions (custom_field, group_check, group_check2,
// signature, setcp, the sounds, contact, salutation), and the context the
// compose command fills before each merge. Runs on the GUI thread.

#include "qmerge/qmerge_interpreter.h"

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

namespace ostrel {

class Mailbox;

// The part ids the compose functions tell apart: 1 the plain body (UTF-8),
// 2 the HTML body; 4, 6, 8, 10, 11 and 12 header lines.
inline constexpr int COMPOSE_PART_TEXT = 1;
inline constexpr int COMPOSE_PART_HTML = 2;

struct ComposeMergeContext {
    int32_t caret = 0;                             // set by setcp
    Mailbox* mailbox = nullptr;                    // whose templates are used
    kx::HashTable<kx::String, kx::String> custom;  // custom field name -> value
    kx::Vector<kx::String, false> contact;         // field values (UTF-16), by schema number
};

ComposeMergeContext& compose_context();
void compose_context_clear();
// Reads the contact's "CustomFields" text: the first line is skipped, each
// further line of exactly two CSV fields ("," or tab) sets a name; an
// earlier line wins over a later one of the same name.
void compose_custom_fields_load(const kx::String& text);

// The compose functions (the function chooser lists them), ended by a row
// whose name is null.
const QMergeFunctionEntry* compose_functions();

class ComposeInterpreter : public QMergeInterpreter {
public:
    void host_functions_add() override;
};

} // namespace ostrel
