// The editbox's undo list: before every edit the whole text is kept as a
// step with the caret, the selection and the first visible line; undo goes
// back through the steps, redo forward again. The list is bounded by a
// text budget and by step counts, recording can be suspended so that a
// compound edit is one step, and the list is given up when memory runs
// short.

#include "controls/edit/kx_editbox.h"

#include "window/kx_window_base.h"

namespace kx {

namespace {

uint8_t insert_mode = 1;

} // namespace

uint8_t edit_insert_mode_get() { return insert_mode; }
void edit_insert_mode_set(uint8_t on) { insert_mode = on ? 1 : 0; }

bool EditboxUndoReleaser::release()
{
    if (!box || box->undo_list.count == 0)
        return false;
    box->undo_reset();
    return true;
}

int64_t Editbox::undo_bytes() const
{
    int64_t total = 0;
    for (int i = 0; i < undo_list.count; ++i)
        total += undo_list.get(i)->text.length;
    return total;
}

EditboxUndo* Editbox::undo_record()
{
    if (undo_nesting > 0)
        return nullptr;
    flags_set(CONTROL_CHANGED);
    // A new edit makes the undone steps unreachable.
    if (undo_index + 1 < undo_list.count)
        undo_list.truncate(undo_index + 1 < 0 ? 0 : undo_index + 1);
    EditboxUndo* step = undo_list.add_new();
    step->kind = 0;
    step->char_size = layout_text.char_size;
    step->first_line = layout_text.top_line;
    const int32_t state[7] = {caret, select_mode, anchor, press_point.x, press_point.y, current_point.x,
                              current_point.y};
    for (int i = 0; i < 7; ++i)
        step->selection[i] = state[i];

    // Trimming: every step at which the running total of the texts reaches
    // the budget counts one; at least the minimum of steps stays, and the
    // maximum is never passed.
    int64_t running = 0;
    int32_t over = 0;
    for (int i = 0; i < undo_list.count; ++i) {
        running += undo_list.get(i)->text.length;
        if (running >= EDIT_UNDO_BUDGET)
            ++over;
    }
    int32_t drop = over;
    if (drop > undo_list.count - EDIT_UNDO_MIN_STEPS)
        drop = undo_list.count - EDIT_UNDO_MIN_STEPS;
    if (undo_list.count > EDIT_UNDO_MAX_STEPS && drop < 1)
        drop = 1;
    // The oldest step's buffer is used again when it fits: a large text
    // then costs one copy per edit and no fresh pages.
    String buffer;
    if (drop > 0) {
        buffer.take(undo_list.get(0)->text);
        undo_list.remove_range(0, drop - 1);
    }
    undo_index = undo_list.count - 1;

    const int need = layout_text.text.length;
    if (need > 0) {
        const int spare = buffer.data ? buffer.capacity - 2 - need : -1;
        if (spare < 0 || spare > 2 * EDIT_UNDO_SLACK) {
            buffer = String();
            const int64_t cap = int64_t(need) + 2 + EDIT_UNDO_SLACK;
            if (cap > 0x7FFFFFFF || !buffer.realloc_or_null(int(cap))) {
                undo_list.truncate(undo_list.count - 1);
                undo_index = undo_list.count - 1;
                return nullptr;
            }
        }
        buffer.set_within_capacity_from(layout_text.text);
        step->text.take(buffer);
    }
    step->kind = 1;
    return step;
}

void Editbox::undo_reset()
{
    undo_list.clear();
    undo_index = 0;
}

void Editbox::edit_state_reset()
{
    selection_clear();
    undo_reset();
}

void Editbox::clear_narrow()
{
    layout_text.char_size = 1;
    units_store(std::u16string());
    caret = 0;
    edit_state_reset();
    refresh();
}

void Editbox::clear_wide()
{
    layout_text.char_size = 2;
    units_store(std::u16string());
    caret = 0;
    edit_state_reset();
    refresh();
}

namespace {

// Puts a step's state back into the editbox; lowers the index by one.
bool undo_apply(Editbox& box, const EditboxUndo& step)
{
    if (step.char_size != box.layout_text.char_size && !box.text_form_change_allowed(step.char_size))
        return false;
    box.change_begin(false);
    box.layout_text.char_size = step.char_size == 2 ? 2 : 1;
    String copy(step.text);
    box.layout_text.text_take(copy);
    box.caret_line_cache = -1;
    box.flags_set(CONTROL_CHANGED);
    box.top_line_set(step.first_line);
    box.select_mode = step.selection[1];
    box.anchor = step.selection[2];
    box.press_point = Point{step.selection[3], step.selection[4]};
    box.current_point = Point{step.selection[5], step.selection[6]};
    if (box.anchor > box.length())
        box.anchor = box.length();
    box.refresh();
    box.caret = -1; // the move below always places the caret
    if (!box.caret_move(step.selection[0], true))
        box.caret = step.selection[0] < 0 ? 0 : (step.selection[0] > box.length() ? box.length() : step.selection[0]);
    box.selection_changed_notify();
    --box.undo_index;
    box.change_end();
    return true;
}

} // namespace

bool Editbox::undo()
{
    if (undo_index < 0 || undo_index >= undo_list.count)
        return false;
    const EditboxUndo step = *undo_list.get(undo_index);
    if (undo_index == undo_list.count - 1) {
        // Nothing undone since the last edit: the present state becomes a
        // step, so that redo can come back to it.
        // The bounds may cut the oldest steps: the step being restored is
        // then still the one below the newest.
        if (undo_record())
            undo_index = undo_list.count - 2;
    }
    return undo_apply(*this, step);
}

bool Editbox::redo()
{
    if (undo_index < -2 || undo_index >= undo_list.count - 2)
        return false;
    undo_index += 2;
    EditboxUndo* step = undo_list.get(undo_index);
    if (!step) {
        undo_index -= 2;
        return false;
    }
    const EditboxUndo copy = *step;
    return undo_apply(*this, copy);
}

} // namespace kx
