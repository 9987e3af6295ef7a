#pragma once
// The dialog forms' test world: the controls' world (the framework
// headless, the test clock, a recording window) with helpers that read a
// form back as plain values.

#include "tests/controls/controls_world.h"

#include "controls/edit/kx_editbox.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_dialog_standins.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {
namespace form_world {

inline std::string str(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

inline std::string text_of(Control* c)
{
    if (!c)
        return "";
    String t;
    c->text_get(t);
    return str(t);
}

// The layout flags of a control in the form's layout; -1 when it is not
// there.
inline int64_t layout_flags_of(DialogForm& f, const Control* c)
{
    for (int i = 0; i < f.layout.count; ++i) {
        const ControlPosition* p = f.layout.get(i);
        if (p && p->control == c)
            return int64_t(p->flags);
    }
    return -1;
}

// The number of entries in the layout, the terminating one left out.
inline int layout_size(DialogForm& f)
{
    int n = 0;
    for (int i = 0; i < f.layout.count; ++i)
        if (f.layout.get(i)->control)
            ++n;
    return n;
}

// The first line of an error message.
inline std::string first_line(const String& message)
{
    const std::string all = str(message);
    const size_t cut = all.find("\r\n");
    return cut == std::string::npos ? all : all.substr(0, cut);
}

class FormTest : public controls_world::ControlsTest {};

} // namespace form_world
} // namespace kx
