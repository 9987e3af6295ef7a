// The variable and function choosers of the template editors (see
// template_insert.h).

#include "client/compose/template_insert.h"
#include "client/browser/html_view_control.h"
#include "client/client_images.h"
#include "client/compose/template_help.h"

#include "client/contacts/contact.h"
#include "client/script/compose_script.h"
#include "client/script/incoming_script.h"
#include "controls/edit/kx_editbox.h"
#include "qmerge/qmerge_code_text.h"
#include "dialogs/kx_choice_windows.h"
#include "qmerge/qmerge_builtins.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ostrel {

using kx::String;

namespace {

// clang-format off
const char* const k_always[] = {"CR", "NULL", "TRUE", "FALSE"};
// These tables need no order of their own and may share names: template_names_sort orders the
// merged list and drops the repeats.
const char* const k_incoming[] = {
    "Message", "IncomingDelete", "IncomingSave", "Mailbox", "FirstName", "LastName", "FullName", "From", "Address",
    "Domain", "User", "Company", "Read", "SpamCheck", "Color", "SpamScore"};
const char* const k_sender[] = {
    "FriendlyName", "SignatureName", "SignatureFont", "LocalDir", "From", "FromEmail", "FromName", "FromFirstName",
    "FromLastName", "FromCompany", "FromDomain", "FromUser"};
const char* const k_recipient[] = {
    "To", "ToEmail", "ToName", "ToFirstName", "ToLastName", "ToCompany", "ToDomain", "ToUser"};
const char* const k_original[] = {
    "OriginalFrom", "OriginalTo", "OriginalSubject", "OriginalCC", "OriginalHeaders", "OriginalText",
    "OriginalHTML", "OriginalBody", "OriginalNameOrEmail", "OriginalName", "OriginalFirstName", "OriginalLastName",
    "OriginalEmail", "OriginalUser", "OriginalDomain", "OriginalCompany", "OriginalReply"};
const char* const k_full_names[] = {"FullName1", "FullName2", "FullName3", "FullName4"};
// clang-format on

// The stock templates the lists tell apart.
constexpr int k_forward = 1, k_reply = 2, k_confirm = 3, k_contact = 4, k_mass_mail = 6, k_phishing = 7;

// The array's size is deduced from the reference, so a table passed here needs no count and no
// null at its end.
template <size_t N> void add(std::vector<std::string>& out, const char* const (&names)[N])
{
    for (const char* n : names)
        out.emplace_back(n);
}

// The table ends at the entry whose name is null; a null table adds nothing.
void add_table(std::vector<std::string>& out, const QMergeFunctionEntry* table)
{
    for (const QMergeFunctionEntry* e = table; e && e->name; ++e)
        out.emplace_back(e->name);
}

// Folds only the ASCII letters A to Z, so the order does not depend on the locale. Bytes compare
// as unsigned values, and when one name is the start of the other the shorter comes first: "From"
// before "FromUser".
int compare_nocase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would come out as separate
// units.
std::u16string units_of(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

kx::Editbox* editbox_of(kx::Control* c) { return c ? dynamic_cast<kx::Editbox*>(c) : nullptr; }

// The list chooser over the editor's window; on OK, with the editor still
// there, the chosen name. Only an editbox takes the insertion.
bool choose(kx::Control* editor, const char* title, const char* prompt, const char* topic,
            const std::vector<std::string>& names, std::string& chosen, kx::Icon* icon)
{
    // Tested before the dialog opens, so the user is never asked to pick a name that has nowhere
    // to go.
    if (!editbox_of(editor) && !dynamic_cast<RoveVavaControl*>(editor))
        return false;
    // Taken before the modal loop runs, because the editor may be destroyed while the chooser is
    // open. The callers use the editor pointer only after choose returned true, which needs this
    // reference to be alive still.
    const kx::ControlRef alive(editor);
    kx::Vector<String> texts;
    for (const std::string& n : names)
        texts.add(String::from_cstr(n.c_str()));
    kx::ListChoiceWindow window;
    window.icon_set(icon);
    window.size_request_set(TEMPLATE_CHOOSER_WIDTH, TEMPLATE_CHOOSER_HEIGHT);
    window.help_set(TEMPLATE_CHOOSER_HELP_FILE, topic);
    int32_t index = -1;
    if (!window.run(editor->parent_get(), title, prompt, texts, index, 0))
        return false;
    // The texts were added in the order of names, so the chooser's index is valid for both; -1
    // means nothing was selected.
    if (index < 0 || index >= int32_t(names.size()) || !alive.alive())
        return false;
    chosen = names[size_t(index)];
    return true;
}

} // namespace

// The exact comparison breaks ties between names that differ only in case, so equal names end up
// side by side, which std::unique needs. "From" given twice is kept once, while "CR" and "Cr"
// would both stay.
void template_names_sort(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = compare_nocase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Collects whole groups by template kind and leaves order and repeats to the final sort. A reply
// (2), for example, gets the constants, the sender, "Subject" and "Clipboard", the recipient, the
// original message and "OriginalMIME".
std::vector<std::string> template_variable_names(int i)
{
    std::vector<std::string> out;
    add(out, k_always);
    if (i == TEMPLATE_VARIABLES_INCOMING_SCRIPT) {
        add(out, k_incoming);
    } else {
        add(out, k_sender);
        if (i != k_mass_mail) {
            out.emplace_back("Subject");
            out.emplace_back("Clipboard");
        }
        if (i == k_reply)
            add(out, k_recipient);
        if (i == k_forward || i == k_reply || i == k_confirm || i == k_phishing)
            add(out, k_original);
        // The contact's field keys come from the same definitions the address book uses, so a
        // field added there shows up here without a change.
        if (i == k_contact || i == k_mass_mail) {
            for (int f = 0; f < CONTACT_FIELD_COUNT; ++f)
                out.emplace_back(contact_field_def(f)->key);
            add(out, k_full_names);
        }
        // Not the same set as for k_original above: a confirmation (3) gets the original's names
        // but not its MIME source.
        if (i == k_forward || i == k_reply || i == k_phishing)
            out.emplace_back("OriginalMIME");
    }
    template_names_sort(out);
    return out;
}

// The removed names are filtered from the built-ins only. A function from the client's own table
// is listed even when a built-in of that name was removed, so a replacement stays visible. A
// selector other than the two known ones gives the built-ins alone.
std::vector<std::string> template_function_names(int selector)
{
    std::set<std::string> removed;
    for (const char* name : CLIENT_REMOVED_BUILTINS)
        removed.insert(name);
    std::vector<std::string> out;
    for (const QMergeFunctionEntry* e = qmerge_builtin_table(); e->name; ++e)
        if (!removed.count(e->name))
            out.emplace_back(e->name);
    if (selector == TEMPLATE_FUNCTIONS_INCOMING_SCRIPT)
        add_table(out, incoming_script_functions());
    else if (selector == TEMPLATE_FUNCTIONS_COMPOSE)
        add_table(out, compose_functions());
    template_names_sort(out);
    return out;
}

bool template_variable_choose(kx::Control* editor, int template_index)
{
    std::string chosen;
    // A cancelled dialog, an unsuitable control or an editor destroyed meanwhile all end here,
    // before the editor is touched.
    if (!choose(editor, TEMPLATE_VARIABLE_TITLE, TEMPLATE_VARIABLE_PROMPT, TEMPLATE_VARIABLE_TOPIC,
                template_variable_names(template_index), chosen, client_template_icon(CLIENT_VARIABLE_PICTURE)))
        return false;
    // The HTML editor takes the tag at its caret, inside code or wrapped.
    if (dynamic_cast<RoveVavaControl*>(editor))
        return template_tag_insert(editor, units_of(chosen), false);
    // The editbox path looks at the caret only now, after the dialog has closed, to decide between
    // the bare name and the bracketed field.
    return template_field_insert(editor, chosen);
}

bool template_function_choose(kx::Control* editor, int selector)
{
    std::string chosen;
    if (!choose(editor, TEMPLATE_FUNCTION_TITLE, TEMPLATE_FUNCTION_PROMPT, TEMPLATE_FUNCTION_TOPIC,
                template_function_names(selector), chosen, client_template_icon(CLIENT_FUNCTION_PICTURE)))
        return false;
    if (dynamic_cast<RoveVavaControl*>(editor))
        return template_tag_insert(editor, units_of(chosen + "()"), false);
    // Unlike a variable, a function gets no brackets in an editbox, wherever the caret stands.
    return template_text_insert(editor, chosen + "()");
}

void template_editbox_buttons_add(kx::Editbox* editor, bool with_load_default)
{
    // A null editor is accepted and does nothing.
    if (!editor)
        return;
    (void)editor->feature_button_add("Insert Variable", TEMPLATE_COMMAND_INSERT_VARIABLE,
                                     "Insert a predefined variable.", 0, nullptr, nullptr);
    (void)editor->feature_button_add("Insert Function", TEMPLATE_COMMAND_INSERT_FUNCTION, "Insert a Q-Merge function.",
                                     0, nullptr, nullptr);
    if (with_load_default)
        (void)editor->feature_button_add("Load Default", TEMPLATE_COMMAND_LOAD_DEFAULT,
                                         "Replace the current template with the default template.", 0, nullptr,
                                         nullptr);
}

bool qmerge_position_in_code(const std::u16string& text, int32_t position)
{
    return qmerge_inside_code(text, position);
}

bool template_text_insert(kx::Control* editor, const std::string& text)
{
    kx::Editbox* e = editbox_of(editor);
    if (!e || text.empty())
        return false;
    const std::u16string u = units_of(text);
    // The length is in UTF-16 units, not bytes, to go with INSERT_WIDE.
    return e->text_insert(u.data(), int32_t(u.size()), kx::INSERT_WIDE, 0);
}

bool template_field_insert(kx::Control* editor, const std::string& name)
{
    kx::Editbox* e = editbox_of(editor);
    if (!e || name.empty())
        return false;
    // With a selection its start decides, not the caret, which may stand at either end of it; the
    // new text takes the selection's place from that start.
    const int32_t at = e->has_ordinary_selection() ? e->selection_start() : e->caret;
    // In "Hi " at position 3 the name From goes in as "[[From]]"; in "[[ " at position 3 it goes
    // in bare, since a second pair of brackets inside code would break the field.
    if (qmerge_position_in_code(e->units_get(), at))
        return template_text_insert(editor, name);
    return template_text_insert(editor, "[[" + name + "]]");
}

} // namespace ostrel
