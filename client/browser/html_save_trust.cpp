/*
 * Turns a set of download flags into the trust entries a menu offers, applies a chosen entry back
 * to those flags, and saves the current page to a file the user picks. The flags held by the host
 * are the one shared state: the context menu is built from them, and a picked id travels through
 * menu_command to trust_command, which stores new flags before the view refreshes or reloads. Ids
 * that are not trust commands pass on to the base control. Saving stands apart and uses only the
 * page's HTML and the remembered path.
 */
#include "client/browser/html_save_trust.h"

#include "dialogs/kx_file_prompts.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace ostrel {

const char* const HTML_SAVE_AS_SECTION = "Browser";
const char* const HTML_SAVE_AS_KEY = "SaveAs";

namespace {

kx::String wide_of(const std::u16string& w)
{
    kx::String s;
    s.set_w(w.data(), static_cast<int>(w.size()));
    return s;
}

std::u16string u16_of(const kx::String& wide)
{
    // The length counts bytes: three UTF-16 units have length 6, and 6 / 2 gives 3. Null data or
    // less than one whole unit gives an empty text.
    return wide.data && wide.length >= 2 ? std::u16string(wide.data_w(), static_cast<size_t>(wide.length / 2))
                                          : std::u16string();
}

struct TrustEntry {
    int32_t command;
    const char* text;
};
// The menu's order.
const TrustEntry k_entries[] = {
    {HTML_COMMAND_TRUST_ALL, "Trust all"},       {HTML_COMMAND_TRUST_AUDIO, "Trust audio"},
    {HTML_COMMAND_TRUST_FRAMES, "Trust frames"}, {HTML_COMMAND_TRUST_IMAGES, "Trust images"},
    {HTML_COMMAND_TRUST_OBJECTS, "Trust objects"}, {HTML_COMMAND_TRUST_SCRIPTS, "Trust scripts"},
    {HTML_COMMAND_TRUST_VIDEO, "Trust video"},
};

// The flags have two polarities: pictures, video and sound are trusted when their bit is set,
// scripts, objects and frames when their blocking bits are clear. Flags of 0 therefore trust the
// last three and not the first three.
bool trusted(uint32_t flags, int32_t command)
{
    switch (command) {
    case HTML_COMMAND_TRUST_IMAGES: return (flags & DLCTL_DLIMAGES) != 0;
    case HTML_COMMAND_TRUST_VIDEO: return (flags & DLCTL_VIDEOS) != 0;
    case HTML_COMMAND_TRUST_AUDIO: return (flags & DLCTL_BGSOUNDS) != 0;
    case HTML_COMMAND_TRUST_SCRIPTS: return (flags & (DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA)) == 0;
    case HTML_COMMAND_TRUST_OBJECTS: return (flags & (DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS)) == 0;
    case HTML_COMMAND_TRUST_FRAMES: return (flags & DLCTL_NO_FRAMEDOWNLOAD) == 0;
    default: break;
    }
    // "Trust all", like any id without a case, counts as trusted only when every single kind is.
    // Skipping its own entry keeps the recursion from running forever.
    for (const TrustEntry& e : k_entries)
        if (e.command != HTML_COMMAND_TRUST_ALL && !trusted(flags, e.command))
            return false;
    return true;
}

} // namespace

std::vector<int32_t> trust_entries_for(uint32_t download_flags)
{
    std::vector<int32_t> out;
    for (const TrustEntry& e : k_entries)
        if (!trusted(download_flags, e.command))
            out.push_back(e.command);
    return out;
}

uint32_t trust_flags_after(uint32_t flags, int32_t command, bool& reload)
{
    reload = false;
    switch (command) {
    case HTML_COMMAND_TRUST_IMAGES: reload = true; return flags | DLCTL_DLIMAGES;
    case HTML_COMMAND_TRUST_ALL:
        reload = true;
        // Covers the same bits that trusted() tests, so afterwards trust_entries_for finds nothing
        // left to offer.
        return (flags | DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS) &
               ~(DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                 DLCTL_NO_FRAMEDOWNLOAD);
    case HTML_COMMAND_TRUST_AUDIO: return flags | DLCTL_BGSOUNDS;
    case HTML_COMMAND_TRUST_VIDEO: return flags | DLCTL_VIDEOS;
    case HTML_COMMAND_TRUST_FRAMES: return flags & ~DLCTL_NO_FRAMEDOWNLOAD;
    case HTML_COMMAND_TRUST_SCRIPTS: reload = true; return flags & ~(DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA);
    case HTML_COMMAND_TRUST_OBJECTS:
        reload = true;
        return flags & ~(DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS);
    default: return flags;
    }
}

// ===== The display control =====

HtmlViewControl::HtmlViewControl() = default;

std::vector<int32_t> HtmlViewControl::trust_entries() const
{
    if (is_empty())
        return {};
    return trust_entries_for(host().download_flags());
}

bool HtmlViewControl::trust_command(int32_t id)
{
    // The range test relies on the ids being consecutive, with images lowest and objects highest;
    // an id added outside these bounds would be refused here.
    if (id < HTML_COMMAND_TRUST_IMAGES || id > HTML_COMMAND_TRUST_OBJECTS)
        return false;
    BrowserHost& h = host();
    bool reload = false;
    // The call also fills in reload, which is tested only after the refresh, so a reload runs with
    // the new flags already stored.
    h.download_flags_set(trust_flags_after(h.download_flags(), id, reload));
    // Applied: the view reads the flags again and is shown again; loaded
    // again only where the command asks for it and there is a document.
    h.download_flags_refresh();
    if (reload && h.created() && !h.is_empty())
        (void)h.html_reload();
    invalidate();
    return true;
}

bool HtmlViewControl::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    const std::vector<int32_t> entries = trust_entries();
    for (int32_t id : entries)
        for (const TrustEntry& e : k_entries)
            if (e.command == id)
                (void)menu.option_add(e.text, id, nullptr, 0);
    if (!entries.empty())
        menu.separator_add();
    return RoveVavaControl::context_menu_build(menu, source, at);
}

bool HtmlViewControl::menu_command(int id)
{
    if (trust_command(id))
        return true;
    return RoveVavaControl::menu_command(id);
}

// ===== Save As =====

void RoveVavaControl::save_as()
{
    if (!is_visible())
        return;
    std::string html;
    if (is_empty() || !html_get(html) || html.empty())
        return;
    kx::String path;
    (void)kx::globals_ini_read_string_w(HTML_SAVE_AS_SECTION, HTML_SAVE_AS_KEY, path);
    static const char16_t k_filter[] = u"HTML Files (*.htm;*.html)\0*.htm;*.html\0";
    kx::String filter;
    // The filter holds embedded nulls, so its length comes from the array size; the - 1 drops just
    // the terminator the compiler adds and keeps both written ones.
    filter.set_w(k_filter, static_cast<int>(sizeof k_filter / sizeof k_filter[0]) - 1);
    kx::WindowBase* owner = window_nearest();
    if (!kx::file_dialog_w(owner ? owner->hwnd_get() : 0, kx::FILE_DIALOG_SAVE, path, filter, wide_of(u"htm"),
                           wide_of(u"Save As")))
        return;
    (void)kx::globals_ini_write_string_w(HTML_SAVE_AS_SECTION, HTML_SAVE_AS_KEY, path);
    // The path is already stored at this point, so a failed write still leaves it as the next
    // dialog's starting path.
    kx::String content;
    content.set(html.data(), static_cast<int>(html.size()));
    const std::u16string target = u16_of(path);
    const int code = kx::file_write_string_w(target.c_str(), content);
    if (code != 0) {
        std::u16string text = u"Failed to save file \"" + target + u"\": ";
        const char* sentence = kx::file_error_text(code);
        // Each byte is widened through unsigned char; otherwise 0xE9 could sign-extend to 0xFFE9
        // instead of 0x00E9. A null sentence adds nothing.
        for (const char* p = sentence; p && *p; ++p)
            text += static_cast<char16_t>(static_cast<unsigned char>(*p));
        kx::MessageBoxRequest r;
        r.parent = owner;
        r.wide = true;
        r.title_w = u"Error";
        r.text_w = text.c_str();
        r.flags = kx::MESSAGE_BOX_ERROR;
        (void)kx::message_box_show(r);
        return;
    }
    (void)kx::export_result_show(owner, path, u"The document was saved successfully.", u"Save As", nullptr,
                                 kx::EXPORT_NO_COMPRESSION);
}

} // namespace ostrel
