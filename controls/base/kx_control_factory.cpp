// Making and copying controls by type code.
//
// The base knows no concrete class: each control library registers the
// constructor and copier of its classes when it starts. Only the classes
// that generic containers (table cells, dialog forms, property sheets)
// make and copy have a place here; every other code gives null.

#include "controls/base/kx_control.h"

namespace kx {

namespace {

struct ControlMaker {
    ControlCreate create = nullptr;
    ControlCopy copy = nullptr;
};

// Codes 1 to 37; index 0 is never used.
constexpr uint32_t k_code_limit = CONTROL_TYPE_RICH_EDIT;
ControlMaker g_makers[k_code_limit + 1];

bool factory_code(uint32_t code)
{
    // 16 the tree page control, 19 the colour edit control.
    return (code >= CONTROL_TYPE_BUTTON && code <= CONTROL_TYPE_TABLE) || code == CONTROL_TYPE_GLYPH_COMBOBOX ||
           code == 16 || code == 19 || code == CONTROL_TYPE_RICH_EDIT;
}

} // namespace

void control_type_register(uint32_t code, ControlCreate create, ControlCopy copy)
{
    if (!factory_code(code))
        return;
    g_makers[code].create = create;
    g_makers[code].copy = copy;
}

void control_types_clear()
{
    for (ControlMaker& m : g_makers)
        m = ControlMaker();
}

Control* control_create_by_type(uint32_t code)
{
    if (!factory_code(code) || !g_makers[code].create)
        return nullptr;
    return g_makers[code].create();
}

Control* control_clone(const Control* source)
{
    if (!source)
        return nullptr;
    const uint32_t code = source->type_get();
    if (!factory_code(code) || !g_makers[code].copy)
        return nullptr;
    return g_makers[code].copy(*source);
}

void control_delete(Control* c) { delete c; }

} // namespace kx
