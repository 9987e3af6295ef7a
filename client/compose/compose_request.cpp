/*
 * Passes mass-mail requests to an installed hook, answers the leave-time mark-as-read rule from
 * the settings, and adds a selected phrase to the curse list. The hook is one pointer shared by
 * the whole process, so compose_mass_mail refuses requests until compose_mass_mail_hook_set has
 * installed one. The curse list is a single text setting with one phrase to a line; it is read,
 * searched and rewritten under the settings lock.
 */
#include "client/compose/compose_request.h"
#include "client/compose/compose_text.h"

#include "client/client_settings.h"
#include "core/threads/kx_thread_lock.h"
#include "message/kx_spam.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

bool list_has_line_i(const std::string& list, const std::string& wanted)
{
    size_t start = 0;
    // The bound includes size() so that an empty list or a last line without a line end still gets
    // its turn. A CR LF pair yields an extra empty line, which matches no non-empty phrase.
    while (start <= list.size()) {
        size_t end = list.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = list.size();
        const String line = String::from_cstr(list.substr(start, end - start).c_str());
        if (line.equals_cstr_i(wanted.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

ComposeMassMailHook mass_mail_hook = nullptr;

} // namespace

ComposeMassMailHook compose_mass_mail_hook_set(ComposeMassMailHook hook)
{
    const ComposeMassMailHook before = mass_mail_hook;
    mass_mail_hook = hook;
    return before;
}

bool compose_mass_mail(ComposeRequest& request)
{
    if (request.mode != COMPOSE_MODE_MASS_MAIL || !mass_mail_hook)
        return false;
    return mass_mail_hook(request);
}

bool mark_read_on_leave(const ClientSettings& settings)
{
    return settings.checked("MarkAsReadUsed") && settings.text("MarkAsRead").equals_cstr("(on leave)");
}

bool curse_add_selected(ClientSettings& settings, const String& text, String* taken)
{
    std::string phrase = trimmed(std_of(text));
    // At least two characters are required, so a lone quote is not taken for both ends.
    if (phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"')
        phrase = trimmed(phrase.substr(1, phrase.size() - 2));
    if (taken)
        *taken = String::from_cstr(phrase.c_str());
    // A zero byte would end the line early in the list's text.
    if (phrase.empty() || phrase.find('\0') != std::string::npos)
        return false;
    String folded = String::from_cstr(phrase.c_str());
    spam_text_normalize(folded, true);
    const std::string fold = trimmed(std_of(folded));

    SettingValue* curses = settings.find("Curses");
    if (!curses)
        return false;
    // Held from the read to the write, so that no other holder of the lock changes the list in
    // between.
    CriticalSectionGuard guard(settings.lock);
    std::string list = std_of(curses->text());
    if (list_has_line_i(list, phrase) || fold.empty() || list_has_line_i(list, fold))
        return false;
    if (!list.empty() && list.back() != '\n')
        list += "\r\n";
    list += fold;
    list += "\r\n";
    curses->text_set(String::from_cstr(list.c_str()));
    settings.curses_changed = true;
    return true;
}

} // namespace ostrel
