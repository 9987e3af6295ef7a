// The browser host: creation, events, links, trust, zoom and the document's
// pictures.

#include "client/browser/browser_host.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "core/string/kx_string.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "platform/text/pf_text_string.h"
#include "files/ops/kx_file_ops.h"
#include "net/kx_http_request.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_shell.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ostrel {

// Escapes a bare file name byte by byte, so a UTF-8 letter becomes one escape per byte: "a é.png"
// gives a%20%C3%A9.png. The percent sign is escaped too, so percent_decode gives the same name
// back. A slash would be escaped as well, so a path must not be passed here.
std::string file_name_address(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes have to be unsigned: as a signed char, 0xC3 would be negative and c >> 4 would
    // index before the table.
    for (const unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '_' || c == '~' || c == '(' || c == ')') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The host name ends in .invalid, a name reserved so that it leads nowhere on the net. Links below
// this base are taken by on_before_navigate, which cuts the base off by its length, so the final
// slash must stay part of it.
const char* const BROWSER_PLACEHOLDER_BASE = "http://local.ostrel.invalid/";
const char* const BROWSER_CREATE_FAILED_TEXT =
    "Failed to create the HTML control.  There may be a problem with Internet Explorer.";

namespace {

// Both flags are shared by the hosts of the whole process. After one failure box, later failures
// of create stay silent until creation_box_reset is called.
bool g_creation_fail = false;
bool g_creation_box_shown = false;

// Compares without regard to case for ASCII letters only. Units from 128 up are compared as they
// are, because tolower takes no value beyond an unsigned char.
bool starts_i(const std::u16string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = s[i] < 128 ? static_cast<char16_t>(std::tolower(static_cast<int>(s[i]))) : s[i];
        if (a != static_cast<char16_t>(std::tolower(static_cast<unsigned char>(prefix[i]))))
            return false;
    }
    return true;
}

bool starts_i(const std::u16string& s, const std::u16string& prefix)
{
    // An empty prefix matches nothing here, unlike in the overload above, so a prefix or base
    // address that was not set does not count as found.
    if (s.size() < prefix.size() || prefix.empty())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char16_t a = s[i] < 128 ? static_cast<char16_t>(std::tolower(static_cast<int>(s[i]))) : s[i];
        const char16_t b =
            prefix[i] < 128 ? static_cast<char16_t>(std::tolower(static_cast<int>(prefix[i]))) : prefix[i];
        if (a != b)
            return false;
    }
    return true;
}

// Percent-decoding: the bytes read as UTF-8 when they are, else one unit
// per byte.
bool percent_decode(const std::u16string& in, std::u16string& out)
{
    // The bytes are gathered for the whole string and decoded at the end, since one character may
    // span several escapes: %C3%A9 is two bytes but one letter. The result tells whether an escape
    // was replaced; out is written in both cases.
    std::string bytes;
    bool changed = false;
    bool wide = false;
    for (size_t i = 0; i < in.size(); ++i) {
        // A percent sign without two hex digits behind it stays as it is, as in "50%". A unit from
        // 128 up is handed to isxdigit as 0, since its argument must fit an unsigned char.
        if (in[i] == u'%' && i + 2 < in.size() && std::isxdigit(in[i + 1] < 128 ? in[i + 1] : 0) &&
            std::isxdigit(in[i + 2] < 128 ? in[i + 2] : 0)) {
            const char hex[3] = {static_cast<char>(in[i + 1]), static_cast<char>(in[i + 2]), 0};
            bytes += static_cast<char>(std::strtol(hex, nullptr, 16));
            i += 2;
            changed = true;
        } else if (in[i] >= 0x80) {
            // The run of non-ASCII units together, so that a surrogate pair
            // stays one character.
            wide = true;
            size_t end = i + 1;
            while (end < in.size() && in[end] >= 0x80)
                ++end;
            bytes += kx::pf_utf8_string(in.data() + i, end - i);
            // Stands on the last unit of the run, so that the loop's own ++i steps past it.
            i = end - 1;
        } else {
            bytes += static_cast<char>(in[i]);
        }
    }
    (void)wide;
    out = kx::pf_utf16_string(bytes);
    return changed;
}

bool exists(const std::u16string& path)
{
    // A decoded %00 leaves a NUL inside the path. c_str() would end there and the question would
    // be about a shorter path than the one named.
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return false;
    return kx::path_exists_w(path.c_str());
}

// A path without "." and ".." steps, or empty when it climbs above its
// root.
std::u16string normalised(const std::u16string& path)
{
    // Works on the text alone, with both kinds of slash as separators, and keeps a stack of steps:
    // "/a/./b//../c" pushes a and b, drops b at the "..", pushes c and gives "/a/c". Empty steps
    // and "." are passed over. The result starts with a slash even when the path did not.
    std::vector<std::u16string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find_first_of(u"/\\", i);
        if (j == std::u16string::npos)
            j = path.size();
        const std::u16string part = path.substr(i, j - i);
        if (part == u"..") {
            // A ".." with nothing left to drop would climb above the root. The empty result is the
            // sign of that, which is why a path that merely ends up at the root gives "/" below.
            if (parts.empty())
                return std::u16string();
            parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::u16string out;
    for (const auto& p : parts)
        out += u"/" + p;
    return out.empty() ? u"/" : out;
}

// Programs and scripts a placeholder never opens.
bool is_program(const std::u16string& name)
{
    static const char* const kinds[] = {
        "exe", "com", "bat", "cmd", "pif", "scr", "vbs", "vbe", "js",  "jse", "wsf", "wsh", "msi", "msp", "lnk",
        "reg", "cpl", "hta", "sh",  "bash", "csh", "ksh", "zsh", "desktop", "jar", "ps1", "py", "pl", "rb", "php",
        "run", "bin", "appimage", "deb", "rpm", "so", "dll", "app", "command", "url", "inf", "scf", "elf", "out"};
    const size_t slash = name.find_last_of(u"/\\");
    const std::u16string base = slash == std::u16string::npos ? name : name.substr(slash + 1);
    // The last kind decides, so "a.pdf.exe" is judged by exe.
    const size_t dot = base.rfind(u'.');
    if (dot == std::u16string::npos)
        return true; // no kind: could be anything, a program included
    std::string ext = kx::pf_utf8_string(base.substr(dot + 1));
    while (!ext.empty() && (ext.back() == ' ' || ext.back() == '.'))
        ext.pop_back();
    // The table holds lower-case kinds, so "EXE" has to be lowered before the comparison.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* k : kinds)
        if (ext == k)
            return true;
    return false;
}

// "Version:0.9" clipboard HTML around a fragment.
std::string clipboard_html(const std::string& fragment)
{
    // The header states byte offsets that count the header itself. Each number is padded to ten
    // digits, so its length does not depend on the values: a first print with zeros measures it,
    // the second fills in the real offsets. The digits' width must stay fixed for this to work.
    const char* head_fmt = "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\nStartFragment:%010d\r\nEndFragment:%010d\r\n";
    char probe[160];
    const int head = std::snprintf(probe, sizeof probe, head_fmt, 0, 0, 0, 0);
    const std::string pre = "<html><body>\r\n<!--StartFragment-->";
    const std::string post = "<!--EndFragment-->\r\n</body></html>";
    // For the fragment "<b>x</b>" the header is 105 bytes and pre is 34, so the fragment runs from
    // 139 to 147 and, with 34 bytes of post, the HTML ends at 181. Offsets are in UTF-8 bytes, not
    // characters.
    const int start_html = head;
    const int start_fragment = start_html + static_cast<int>(pre.size());
    const int end_fragment = start_fragment + static_cast<int>(fragment.size());
    const int end_html = end_fragment + static_cast<int>(post.size());
    char header[160];
    std::snprintf(header, sizeof header, head_fmt, start_html, end_html, start_fragment, end_fragment);
    return std::string(header) + pre + fragment + post;
}

std::string html_escape(const std::u16string& text)
{
    std::string out;
    const std::string s = kx::pf_utf8_string(text);
    // Going byte by byte is enough, because the bytes of a longer UTF-8 sequence are all above 127
    // and cannot equal one of the ASCII characters tested here.
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>\r\n"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// --- Life --------------------------------------------------------------------

BrowserHost::BrowserHost()
{
    // The constructor puts in working defaults for opening, asking and status queries; opener_set,
    // asker_set and status_query_set replace them.
    open_ = [](const std::u16string& address) {
        kx::String s;
        s.set_w(address.c_str(), static_cast<int>(address.size()));
        return kx::shell_open_in_w(s, kx::String(), 1);
    };
    // Captures the host rather than the window: parent_ is read when the question is asked, since
    // create sets it later and browser_destroy clears it.
    ask_ = [this](const std::u16string& file) {
        const std::string text = "Open the file \"" + kx::pf_utf8_string(file) + "\"?";
        return kx::message_box_yes_no("Open File", text.c_str(), 0, parent_, nullptr);
    };
    status_ = [](const std::u16string& url) {
        kx::String s;
        s.set_w(url.c_str(), static_cast<int>(url.size()));
        return kx::http_url_status(s, nullptr);
    };
}

BrowserHost::~BrowserHost()
{
    browser_destroy();
    if (!temp_path_.empty())
        std::remove(temp_path_.c_str());
    // Callbacks and posted jobs hold weak references to life_. Dropping it here, before the
    // members are destroyed, makes those that run later return without touching the host. This
    // relies on the host being destroyed on the thread where the poster runs its jobs.
    life_.reset();
    stamp_ = 0;
}

void BrowserHost::creation_fail_set(bool fail) { g_creation_fail = fail; }
void BrowserHost::creation_box_reset() { g_creation_box_shown = false; }

bool BrowserHost::create(kx::WindowBase* parent)
{
    // A second call keeps the first parent and reports success; a new parent takes effect only
    // after browser_destroy.
    if (created_)
        return true;
    parent_ = parent;
    created_ = !g_creation_fail;
    // A new view holds an empty document, complete.
    complete_ = created_;
    if (created_) {
        // The callbacks capture this together with a weak reference, and test the reference first,
        // because the view's work can call back after the host has gone.
        std::weak_ptr<int> life = life_;
        view_.on_changed_set([this, life] {
            if (life.expired())
                return;
            // Remote pictures came: the view laid out again.
            if (downloading_ && view_.pending_fetches() == 0) {
                // downloading_ is cleared before the event, so one on_download_begin is matched by
                // one on_download_complete, however often the view reports a change afterwards.
                downloading_ = false;
                on_download_complete();
            } else if (downloading_) {
                on_loading_progress();
            }
            on_invalidate();
        });
        view_.post_to_gui_set([this, life](std::function<void()> job) {
            // Without a poster the view's job is dropped. Running it right here would put it on
            // the calling thread instead of the GUI thread.
            if (life.expired() || !post_)
                return;
            // The host may go while the job waits in the queue, so life is tested again at the
            // moment it runs.
            post_([life, job] {
                if (!life.expired())
                    job();
            });
        });
    } else if (!g_creation_box_shown) {
        g_creation_box_shown = true;
        kx::message_box("Error", BROWSER_CREATE_FAILED_TEXT, kx::MESSAGE_BOX_WARNING, parent, nullptr);
    }
    return created_;
}

void BrowserHost::browser_destroy()
{
    if (!created_)
        return;
    // The design object goes together with the parent, so that no later input reaches it. created_
    // becomes false and most entry points then answer "no interface" or false; create can be
    // called again.
    parent_ = nullptr;
    design_.reset();
    created_ = false;
    complete_ = false;
}

void BrowserHost::poster_set(Poster post) { post_ = std::move(post); }
void BrowserHost::opener_set(Opener open) { open_ = std::move(open); }
void BrowserHost::asker_set(Asker ask) { ask_ = std::move(ask); }
void BrowserHost::status_query_set(StatusQuery query) { status_ = std::move(query); }

// --- Settings ------------------------------------------------------------------

void BrowserHost::user_agent_set(const std::u16string& text) { user_agent_ = text; }
void BrowserHost::user_agent_product_set() { user_agent_ = u"* Ostrel/21.0"; }

std::u16string BrowserHost::browser_user_agent_get() { return u"Mozilla/5.0 (X11; Linux) Korvex"; }

std::u16string BrowserHost::user_agent_answer()
{
    // A leading star stands for the browser's own agent. It is replaced once and the result
    // stored, so later calls find no star and return the same text.
    if (!user_agent_.empty() && user_agent_[0] == u'*')
        user_agent_ = browser_user_agent_get() + user_agent_.substr(1);
    return user_agent_;
}

void BrowserHost::address_replace_set(const std::u16string& prefix, const std::u16string& replacement)
{
    // Used by url_resolve for documents that are not editable: an address beginning with the
    // prefix has that part exchanged for the replacement. An empty prefix turns this off.
    prefix_ = prefix;
    replacement_ = replacement;
}

void BrowserHost::file_caches_set(FileCache first, FileCache second)
{
    // url_from_file_caches asks the two in this order, and the first that knows the name wins.
    caches_[0] = std::move(first);
    caches_[1] = std::move(second);
}

// --- Trust ---------------------------------------------------------------------

void BrowserHost::content_trust_set(bool trusted)
{
    // The two sets move in opposite directions: trusting sets the "on" bits and clears the "off"
    // bits, and the reverse. Other bits of dl_flags_ are left alone. Only the flags change here;
    // the view's policy takes them over in download_flags_refresh.
    const uint32_t on = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    const uint32_t off =
        DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD;
    if (trusted)
        dl_flags_ = (dl_flags_ | on) & ~off;
    else
        dl_flags_ = (dl_flags_ & ~on) | off;
}

bool BrowserHost::content_trusted() const
{
    // These sets must match those in content_trust_set. A mixed state, such as images allowed
    // while scripts are still barred, counts as not trusted.
    const uint32_t off =
        DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_JAVA | DLCTL_NO_SCRIPTS;
    const uint32_t on = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    return (dl_flags_ & off) == 0 && (dl_flags_ & on) == on;
}

void BrowserHost::inserted_file_allow(const std::string& path)
{
    // Relative paths and paths already in the list are ignored, so the list holds absolute paths
    // without repeats.
    if (path.empty() || path[0] != '/' ||
        std::find(inserted_files_.begin(), inserted_files_.end(), path) != inserted_files_.end())
        return;
    inserted_files_.push_back(path);
    // The policy is read, changed and written back whole, so that its other fields keep what
    // download_flags_refresh put there.
    kx::HtmlLoadPolicy policy = view_.policy();
    policy.inserted_files = inserted_files_;
    view_.policy_set(policy);
}

void BrowserHost::inserted_file_allow_w(const std::u16string& path) { inserted_file_allow(kx::pf_utf8_string(path)); }

void BrowserHost::download_flags_refresh()
{
    // Hands the host's settings over to the view. document_load calls this before the tree is
    // given to the view, so that the pictures of a new document are already loaded under the
    // current settings.
    kx::HtmlLoadPolicy policy = view_.policy();
    policy.images_trusted = (dl_flags_ & DLCTL_DLIMAGES) != 0;
    policy.user_agent = kx::pf_utf8_string(user_agent_answer());
    policy.local_folder = kx::pf_utf8_string(local_folder_);
    policy.inserted_files = inserted_files_;
    view_.policy_set(policy);
    view_.user_css_set(kx::pf_utf8_string(host_css_));
}

void BrowserHost::download_flags_reload()
{
    download_flags_refresh();
    // Without a document there is nothing to load again, and the new settings are already in the
    // view for the next one.
    if (created_ && !is_empty())
        html_reload();
}

// --- Documents -----------------------------------------------------------------

int32_t BrowserHost::html_set(const std::string& html)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    if (editable_)
        return design_html_set(html);
    // The start time is taken before parsing, so that load_time_ in on_document_complete covers
    // the parse as well.
    nav_start_ = kx::tick_count();
    tree_.parse(html);
    document_load();
    return BH_S_OK;
}

bool BrowserHost::html_get(std::string& out) const
{
    out.clear();
    if (!created_)
        return false;
    if (editable_)
        return design_html_text(tree_, out);
    tree_.serialize(out);
    return true;
}

namespace {

// The file: addresses of the folder's own files in html, as names in it
// (escaped); other addresses as they were.
std::string local_addresses_relative(const std::string& html, const std::string& folder)
{
    // Undoes for saving or reloading what url_resolve did at the load. With the folder /m, a
    // quoted file address of "/m/a b.png" becomes a%20b.png, a name that local_copy can look up
    // again. Addresses elsewhere keep their text.
    if (folder.empty() || folder[0] != '/')
        return html;
    // The opening quote is part of the prefix, so that only the beginning of a quoted value
    // matches and not the same words in running text.
    const std::string prefix = "\"file://" + folder + "/";
    std::string out;
    size_t at = 0;
    for (size_t p = html.find(prefix); p != std::string::npos; p = html.find(prefix, at)) {
        const size_t name_at = p + prefix.size();
        const size_t end = html.find('"', name_at);
        if (end == std::string::npos)
            break;
        std::string name = html.substr(name_at, end - name_at);
        // A slash in the rest means a file in a subfolder. The text up to the closing quote is
        // copied unchanged and the search goes on from there.
        if (name.find('/') != std::string::npos) {
            // Not a file of the folder itself: left as it was.
            out += html.substr(at, end - at);
            at = end;
            continue;
        }
        // "&amp;" back to "&", copied rather than replaced in place (GCC 12's
        // -Wrestrict misreads an in-place replace that shrinks the string).
        std::string plain;
        for (size_t k = 0; k < name.size();) {
            if (name.compare(k, 5, "&amp;") == 0) {
                plain += '&';
                k += 5;
            } else {
                plain += name[k++];
            }
        }
        name.swap(plain);
        out += html.substr(at, p - at);
        out += '"';
        out += file_name_address(name);
        // The closing quote is not copied here; at points to it, and it comes along with the next
        // piece or with the tail after the loop.
        at = end;
    }
    out += html.substr(at);
    return out;
}

} // namespace

std::string BrowserHost::local_names_restore(const std::string& html) const
{
    return local_addresses_relative(html, kx::pf_utf8_string(local_folder_));
}

int32_t BrowserHost::html_reload()
{
    // Serializes the tree and loads it anew. In a view that is not editable the tree holds full
    // file addresses written by image_fixup, so these are first turned back into names; html_set
    // then resolves them under the settings of the moment.
    std::string html;
    if (!html_get(html) || is_empty())
        return BH_E_FAIL;
    // The pictures resolved at the load are found again by their names.
    return html_set(editable_ ? html : local_names_restore(html));
}

bool BrowserHost::is_empty() const
{
    // Both tests are needed: content may stand outside the body, and then the number of nodes
    // gives it away. The count is of the node table, so nodes that were merely detached still
    // count.
    const kx::HtmlDocNode& body = tree_.nodes[kx::HtmlDocTree::BODY];
    return body.children.empty() && tree_.nodes.size() <= 3;
}

// The numbers follow Windows' ready states: 0 without a view, 1 while loading, 4 when complete.
int32_t BrowserHost::ready_state() const { return created_ ? (complete_ ? 4 : 1) : 0; }

// There is nothing to wait for, because document_load runs from start to end inside html_set. The
// time limit is therefore ignored and the present state is the answer.
bool BrowserHost::document_wait_complete(int) { return ready_state() == 0 || complete_; }

void BrowserHost::document_load()
{
    // The steps of a load depend on their order: the flags and the cache list are reset first,
    // image_fixup needs fixup_done_ cleared, the view takes the tree after the pictures are
    // resolved, and on_document_complete may run only when complete_ is true.
    complete_ = false;
    fixup_done_ = false;
    cached_files_.clear();
    download_flags_refresh();
    on_navigate_complete2();
    // The pictures are fixed before the document is first laid out and
    // painted, once.
    image_fixup();
    view_.load_tree(tree_);
    // Before rect_set was called the rectangle is empty; 800 then serves as the width, so that the
    // document is laid out all the same.
    const int width = rect_.right > rect_.left ? rect_.right - rect_.left : 800;
    view_.layout(width);
    complete_ = true;
    on_document_complete();
    // Trusted remote pictures are fetched on the view's worker.
    if (view_.pending_fetches() > 0) {
        downloading_ = true;
        on_download_begin();
    }
    on_title_change(kx::pf_utf16_string(view_.title()));
}

void BrowserHost::tree_changed()
{
    // Selection and scroll position are read before the tree is loaded anew and put back after the
    // layout, which they refer to. The selection is a pair of indexes into the layout map's text,
    // so a change that adds or removes text before them shifts what they point at.
    const int32_t a = view_.selection_anchor();
    const int32_t f = view_.selection_focus();
    const int sx = view_.scroll_x();
    const int sy = view_.scroll_y();
    view_.load_tree(tree_);
    view_.layout(rect_.right > rect_.left ? rect_.right - rect_.left : 800);
    view_.scroll_to(sx, sy);
    view_.selection_set(a, f);
    // A command of the host changed the edited tree: the editor's caret
    // follows the places the view kept.
    if (design_ && !design_->changing())
        design_->selection_from_view();
    on_invalidate();
}

void BrowserHost::on_navigate_complete2() {}

void BrowserHost::on_document_complete()
{
    // A difference below zero is cut to zero, since the unsigned field would turn it into a huge
    // time.
    load_time_ = static_cast<uint32_t>(std::max<int64_t>(0, kx::ticks_difference64(kx::tick_count(), nav_start_)));
    on_loading_done();
    if (editable_)
        design_mode_on();
    // Focus that came while the document was loading was put off by focus_changed and is taken up
    // here. This stands after design_mode_on, because the caret step needs design_.
    if (focus_pending_) {
        focus_pending_ = false;
        // focusable_ is read again, since it may have changed between the focus event and the end
        // of the load.
        window_focus_ = focusable_;
        if (window_focus_ && caret_pending_ && design_)
            design_->caret_visible_set(true);
    }
}

// --- Placement, painting, input ------------------------------------------------

int32_t BrowserHost::rect_set(int left, int top, int right, int bottom)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    rect_.left = left;
    rect_.top = top;
    // The arguments name the last pixel inside, while rect_ keeps the first one outside: left 0
    // and right 99 give a width of 100.
    rect_.right = right + 1;
    rect_.bottom = bottom + 1;
    view_.viewport_height_set(rect_.bottom - rect_.top);
    view_.layout(rect_.right - rect_.left);
    return BH_S_OK;
}

void BrowserHost::paint(kx::HDC dc, int x, int y, const kx::PfRect& clip)
{
    if (created_) {
        view_.draw(dc, x, y, clip);
        design_paint(dc, x, y);
    }
}

bool BrowserHost::mouse_down(const HtmlMouseEvent& e)
{
    if (!created_)
        return false;
    if (design_) {
        if (e.button == 1) {
            design_->click(e.x, e.y, e.clicks, e.shift != 0);
            // A double or triple click starts no drag, so that moving the mouse a little before
            // the release does not disturb what the click selected.
            dragging_ = e.clicks <= 1;
        }
        return true;
    }
    if (on_mouse_down(e))
        return true;
    if (e.button == 1) {
        const int32_t at = view_.index_at(e.x, e.y);
        // Shift keeps the old anchor and moves only the focus, which extends the selection. A
        // plain press puts both at the pointer, so the selection is empty until the mouse moves;
        // mouse_up relies on that to tell a click from a drag.
        view_.selection_set(e.shift ? view_.selection_anchor() : at, at);
        dragging_ = true;
        on_invalidate();
    }
    return true;
}

bool BrowserHost::mouse_move(const HtmlMouseEvent& e)
{
    if (!created_)
        return false;
    if (design_) {
        if (dragging_)
            design_->drag(e.x, e.y);
        return true;
    }
    if (on_mouse_move(e))
        return true;
    kx::HtmlViewHit hit;
    const bool changed = view_.mouse_move(e.x, e.y, &hit);
    // The events fire on change only. Going from no link to a link reports "over", from a link to
    // none reports "out", and straight from one link to another reports neither, but the status
    // text follows in all three cases.
    if (hit.link != hover_link_) {
        if (hover_link_.empty())
            on_mouse_over(e);
        else if (hit.link.empty())
            on_mouse_out(e);
        hover_link_ = hit.link;
        on_status_text_change(kx::pf_utf16_string(hit.link));
    }
    if (dragging_) {
        // The anchor stays where the button went down and the focus follows the pointer.
        view_.selection_set(view_.selection_anchor(), view_.index_at(e.x, e.y));
        on_invalidate();
    } else if (changed) {
        on_invalidate();
    }
    return true;
}

bool BrowserHost::mouse_up(const HtmlMouseEvent& e)
{
    if (!created_)
        return false;
    // Remembers whether the press began in this view. A release whose press happened elsewhere
    // must not follow a link.
    const bool was_drag = dragging_;
    dragging_ = false;
    if (design_)
        return true;
    if (on_mouse_up(e))
        return true;
    if (e.button != 1 || !was_drag)
        return true;
    if (!view_.selection_empty())
        return true; // a drag that selected text is no click
    kx::HtmlViewClick click;
    if (view_.click(e.x, e.y, click)) {
        // target="_blank" asks for a new window.
        bool blank = false;
        // The hit may be a text node or an element inside the link, so the nearest enclosing "a"
        // is looked up for its target.
        const int32_t a = element_enclosing(view_.tree(), click.node, {"a"});
        if (a >= 0) {
            const std::string* target = view_.tree().nodes[static_cast<size_t>(a)].attribute("target");
            blank = target && (*target == "_blank" || *target == "_new");
        }
        navigate_request(click.address, blank);
    }
    return true;
}

bool BrowserHost::mouse_wheel(const HtmlMouseEvent& e)
{
    if (!created_)
        return false;
    if (on_mouse_wheel(e))
        return true;
    if (e.ctrl) {
        zoom_add(e.wheel > 0 ? 0.1 : -0.1);
        return true;
    }
    // Three lines of 16 units per notch, scaled by the zoom: one notch up gives -48 at zoom 1 and
    // -96 at zoom 2. A positive wheel value scrolls towards the top.
    window_scroll_by(0, static_cast<int>(-e.wheel * 3 * 16 * view_.zoom()));
    return true;
}

void BrowserHost::mouse_leave()
{
    view_.mouse_leave();
    if (!hover_link_.empty()) {
        hover_link_.clear();
        on_status_text_change(std::u16string());
    }
}

void BrowserHost::window_scroll_by(int dx, int dy)
{
    view_.scroll_to(view_.scroll_x() + dx, view_.scroll_y() + dy);
    on_scroll();
    on_invalidate();
}

bool BrowserHost::key_down(const HtmlKeyEvent& key)
{
    if (!created_)
        return false;
    // In design mode the editor takes the keys and the event hooks and shortcuts below are not
    // asked.
    if (design_)
        return design_->key_down(key);
    if (on_keydown(key))
        return true;
    return on_keypress(key);
}

bool BrowserHost::key_press(const HtmlKeyEvent& key)
{
    if (!created_)
        return false;
    if (design_)
        return design_->key_press(key);
    return on_keypress(key);
}

bool BrowserHost::on_keypress(const HtmlKeyEvent& key)
{
    // Exactly Ctrl, without Alt or Shift; other combinations are left to the caller.
    if (!key.ctrl || key.alt || key.shift)
        return false;
    // The codes 1, 3, 4 and 16 are the control characters that Ctrl makes of A, C, D and P. Both
    // key_down and key_press come here, so the letter and the control character have to be
    // accepted alike.
    switch (key.key_code) {
    case 'A': case 'a': case 1:
        select_all();
        return true;
    case 'C': case 'c': case 3: case 45:
        copy();
        return true;
    case 'D': case 'd': case 4:
        unselect();
        return true;
    case 'P': case 'p': case 16:
        print();
        return true;
    default:
        return false;
    }
}

void BrowserHost::focus_changed(bool has_focus)
{
    if (has_focus && !focusable_)
        return;
    // During a load the gain of focus is only noted; on_document_complete carries it out. A loss
    // of focus is handled at once.
    if (has_focus && !complete_) {
        focus_pending_ = true;
        return;
    }
    window_focus_ = has_focus;
    // In design mode the caret comes and goes with the focus.
    if (design_)
        design_->caret_visible_set(has_focus);
    on_window_focus(has_focus);
}

// --- Links -----------------------------------------------------------------------

bool BrowserHost::outside_open(const std::u16string& url)
{
    // Only web and mail addresses leave the view; whatever else a message
    // names (files, programs, other schemes) never reaches the opener.
    if (!(starts_i(url, "http://") || starts_i(url, "https://") || starts_i(url, "mailto:")))
        return false;
    // An address with control characters is refused as a whole rather than cleaned, so the opener
    // gets the text as the link gave it or nothing.
    for (char16_t c : url)
        if (c < 0x20 || c == 0x7F)
            return false;
    return open_ && open_(url);
}

bool BrowserHost::placeholder_open(const std::u16string& rest)
{
    // Only a file of the message's own folder, never a program, and only
    // when the user agrees.
    if (local_folder_.empty() || rest.empty())
        return false;
    // The name is decoded before it is tested, so that an escaped separator such as %2F is seen as
    // the separator it stands for.
    std::u16string name;
    percent_decode(rest, name);
    if (name.find_first_of(u"/\\:") != std::u16string::npos || name == u"." || name == u".." ||
        name.find(u'\0') != std::u16string::npos)
        return false;
    // Trailing separators go, except that a folder of one character is kept, as it may be the
    // root.
    std::u16string folder = local_folder_;
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\'))
        folder.pop_back();
    const std::u16string path = folder + u"/" + name;
    // These tests come before the question, so the user is asked only about a file that exists
    // directly in the folder and is not on the list of programs.
    if (is_program(name) || !exists(path) || !inside_local(path))
        return false;
    if (!ask_ || !ask_(name))
        return false;
    return open_ && open_(path);
}

bool BrowserHost::on_before_navigate(const std::u16string& url)
{
    // Tells whether the address was dealt with here. True ends the matter for navigate_request;
    // false lets it go on to the handling of outside links.
    if (starts_i(url, "button:")) {
        std::string name;
        // Starts behind the seven characters of "button:". Units from 256 up do not fit a char and
        // become a question mark.
        for (size_t i = 7; i < url.size(); ++i)
            name += url[i] < 256 ? static_cast<char>(url[i]) : '?';
        on_button_click(name);
        return true;
    }
    // The link counts as handled even when placeholder_open refuses it, so that the placeholder
    // address is not passed on to the opener.
    if (local_placeholder_ && starts_i(url, BROWSER_PLACEHOLDER_BASE)) {
        placeholder_open(url.substr(std::strlen(BROWSER_PLACEHOLDER_BASE)));
        return true;
    }
    nav_start_ = kx::tick_count();
    if (editable_)
        on_navigation_start();
    return false;
}

bool BrowserHost::on_new_window3(const std::u16string& url)
{
    outside_open(url);
    // Nothing opens in a new view of its own.
    return true;
}

bool BrowserHost::navigate_request(const std::string& address, bool new_window)
{
    const std::u16string url = kx::pf_utf16_string(address);
    // A new-window link goes straight to outside_open and does not pass on_before_navigate; button
    // and placeholder addresses are therefore not acted on from such a link.
    if (new_window)
        return on_new_window3(url);
    if (on_before_navigate(url))
        return true;
    if (links_outside_ && starts_i(url, "http")) {
        outside_open(url);
        return true;
    }
    // A place in the page: scroll there; a read-only view navigates to no
    // other document.
    if (!address.empty() && address[0] == '#')
        return true;
    return true;
}

// --- Commands ------------------------------------------------------------------

int32_t BrowserHost::command_exec(const char* name) { return command_exec(name, false, CommandValue()); }

// The alignment commands outside design mode: the block that holds the
// caret (html_commands.cpp takes the others).
int32_t BrowserHost::justify_view(const std::string& n)
{
    // The command's name is compared exactly, with case. An unknown one answers "member not
    // found", so that the caller can tell it from a command that failed.
    const char* align = n == "JustifyCenter" ? "center"
                        : n == "JustifyFull"  ? "justify"
                        : n == "JustifyLeft"  ? "left"
                        : n == "JustifyRight" ? "right"
                                              : nullptr;
    if (!align)
        return BH_DISP_E_MEMBERNOTFOUND;
    // The block that holds the caret.
    const int32_t block = element_enclosing(tree_, caret_element(),
                                            {"p", "div", "td", "th", "li", "h1", "h2", "h3", "h4", "h5", "h6",
                                             "pre", "blockquote", "address", "center", "body"});
    if (block < 0)
        return BH_E_FAIL;
    const int32_t hr = element_text_align_set(tree_, block, align);
    if (hr == BH_S_OK)
        tree_changed();
    return hr;
}

bool BrowserHost::element_rect_get(int32_t element, kx::PfRect& out) const
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (!view_.element_box(element, x, y, w, h))
        return false;
    // The element's box is in document units and is scaled by the zoom. The right and bottom edges
    // name the last pixel inside: x 10 and width 20 at zoom 1 give 10 to 29.
    const double z = view_.zoom();
    out.left = static_cast<int>(x * z);
    out.top = static_cast<int>(y * z);
    out.right = out.left + static_cast<int>(w * z) - 1;
    out.bottom = out.top + static_cast<int>(h * z) - 1;
    return true;
}

void BrowserHost::point_to_document(int x, int y, int32_t& dx, int32_t& dy) const
{
    // The point is given in the same coordinates as rect_, so its corner is taken off before the
    // view adds its own scroll and zoom.
    view_.view_to_document(x - rect_.left, y - rect_.top, dx, dy);
}

void BrowserHost::scroll_position(int& x, int& y) const
{
    x = view_.scroll_x();
    y = view_.scroll_y();
}

void BrowserHost::select_all()
{
    // In design mode the selection is the editor's: the view only shows it.
    if (design_) {
        // Places are numbered from 0, so the last one is the count less one.
        const kx::HtmlTreeUnits units(tree_);
        design_->select_places(0, units.place_count() - 1);
        on_invalidate();
        return;
    }
    view_.select_all();
    on_invalidate();
}

void BrowserHost::unselect()
{
    if (design_) {
        // The caret stays where it stood, and shows again.
        const kx::HtmlTreePointer caret = design_->caret();
        design_->select(caret, caret);
        focus_restore(true, true);
        return;
    }
    // Both ends go to the focus, the end that moved last, so the selection collapses where the
    // caret was.
    view_.selection_set(view_.selection_focus(), view_.selection_focus());
    on_invalidate();
}

bool BrowserHost::copy()
{
    if (view_.selection_empty())
        return false;
    // The selection's places in the tree: the editor's when they are the
    // ones the view shows, else those of the view's selection.
    const kx::HtmlLayoutMap& map = view_.layout_map();
    const int32_t from = std::min(view_.selection_anchor(), view_.selection_focus());
    const int32_t to = std::max(view_.selection_anchor(), view_.selection_focus());
    kx::HtmlTreePointer a;
    kx::HtmlTreePointer b;
    bool places = false;
    // The editor's places say more than a text index can, since several places in the tree may
    // share one index. They are used only if they map to the very range the view shows.
    if (design_ && !design_->editor().collapsed()) {
        a = design_->anchor();
        b = design_->caret();
        const int32_t ia = kx::html_map_index_of(map, tree_, a);
        const int32_t ib = kx::html_map_index_of(map, tree_, b);
        places = std::min(ia, ib) == from && std::max(ia, ib) == to;
    }
    // In the other case the tree places are worked out from the view's two indexes. If one of them
    // has no place there is no fragment, and the escaped plain text takes its role below.
    if (!places)
        places = kx::html_map_pointer_of(map, tree_, from, a) && kx::html_map_pointer_of(map, tree_, to, b);
    std::string fragment = places ? html_selection_fragment(tree_, a, b) : std::string();
    // A picture alone has no text: its markup is what is copied.
    const std::u16string text = view_.selection_text();
    if (text.empty() && fragment.empty())
        return false;
    if (!text.empty()) {
        // The plain text goes on the clipboard first and the HTML is added with the keep flag,
        // which leaves the text beside it. The other order would lose one of the two forms.
        kx::String w;
        w.set_w(text.c_str(), static_cast<int>(text.size()));
        if (!kx::clipboard_set_text_w(w))
            return false;
    }
    if (fragment.empty())
        fragment = html_escape(text);
    const std::string html = clipboard_html(fragment);
    kx::String h;
    h.set(html.data(), static_cast<int>(html.size()));
    // Without text nothing of this copy is there to keep, so the flag is left out. Once the text
    // is on the clipboard the copy counts as done, even if the HTML could not be added.
    return kx::clipboard_set(h, kx::clipboard_format_html(), text.empty() ? 0 : kx::CLIPBOARD_KEEP) || !text.empty();
}

// --- Zoom ------------------------------------------------------------------------

int32_t BrowserHost::optical_zoom_percent() const
{
    // Adding 0.5 rounds to the nearest percent: 1.256 gives 126. A value outside 10 to 10000 is
    // reported as 100.
    const int32_t p = static_cast<int32_t>(view_.zoom() * 100.0 + 0.5);
    return p < 10 || p > 10000 ? 100 : p;
}

int32_t BrowserHost::optical_zoom_base()
{
    // Zero means not yet set; the first use fixes the base at 100.
    if (optical_base_ == 0)
        optical_base_ = 100;
    return optical_base_;
}

int32_t BrowserHost::zoom_set(double factor)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    const int32_t body = kx::HtmlDocTree::BODY;
    switch (zoom_method_) {
    case 0:
    case 1: {
        // Methods 0 and 1 write the zoom into the body's inline style, so it becomes part of the
        // tree. The factor is held between 0.2 and 10, and zoom_factor_ changes only after the
        // style was set.
        const double f = std::max(0.2, std::min(factor, 10.0));
        char value[32];
        int32_t hr;
        if (zoom_method_ == 0) {
            std::snprintf(value, sizeof value, "%.1f", f);
            hr = element_style_property_set(tree_, body, "zoom", value);
        } else {
            std::snprintf(value, sizeof value, "%.0f%%", f * 100.0);
            hr = element_style_property_set(tree_, body, "font-size", value);
        }
        if (hr != BH_S_OK)
            return hr;
        zoom_factor_ = f;
        if (zoom_method_ == 0) {
            // The engine has no CSS zoom: the view's own scale does it.
            view_.zoom_set(f);
            tree_changed();
        } else {
            tree_changed();
        }
        return BH_S_OK;
    }
    case 2: {
        if (!complete_)
            return BH_E_PENDING;
        // Method 2 leaves the tree alone and scales the view, in whole percents of the base. With
        // base 100 and factor 1.234 the target is 1.234 and the view gets 1.23.
        const double base = optical_zoom_base();
        double target = base / 100.0 * factor;
        // The optical range: 10 % to 1000 %.
        target = std::max(0.10, std::min(target, 10.0));
        const long percent = std::lround(target * 100.0);
        view_.zoom_set(static_cast<double>(percent) / 100.0);
        // Worked back from the limited target, so that zoom_add goes on from what is in effect:
        // with base 50 and factor 0.1 the target 0.05 rises to 0.10 and the factor kept is 0.2.
        zoom_factor_ = target / (base / 100.0);
        on_invalidate();
        return BH_S_OK;
    }
    default:
        return BH_E_INVALIDARG;
    }
}

double BrowserHost::zoom_add(double delta)
{
    // The result of zoom_set is not looked at: if it fails, zoom_factor_ is unchanged, and the
    // factor returned shows that.
    zoom_set(zoom_factor_ + delta);
    return zoom_factor_;
}

// --- URL resolution --------------------------------------------------------------

bool BrowserHost::inside_local(const std::u16string& path) const
{
    if (local_folder_.empty() || local_folder_[0] != u'/')
        return false;
    // Both sides are brought to the same form first, so that "." and ".." steps and doubled or
    // mixed slashes cannot make the comparison of the texts misleading. An empty result means a
    // path above the root, which is refused.
    const std::u16string folder = normalised(local_folder_);
    const std::u16string p = normalised(path);
    if (p.empty() || folder.empty())
        return false;
    // The path must be longer than the folder, so the folder itself is not inside. The unit after
    // the folder's name has to be a slash: for the folder /tmp/m, "/tmp/m/a" passes and
    // "/tmp/mail/a" does not. The root needs an exception because its own text already ends in the
    // slash.
    return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 &&
           (folder == u"/" || p[folder.size()] == u'/');
}

bool BrowserHost::url_from_file_caches(const std::u16string& url, std::u16string& out)
{
    // Caches know files by bare names. Web addresses are left to the later steps of url_resolve,
    // while for others everything up to the last separator is dropped.
    if (starts_i(url, "http:") || starts_i(url, "https:"))
        return false;
    std::u16string name = url;
    if (starts_i(name, "file:"))
        name = name.substr(5);
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name = name.substr(slash + 1);
    if (name.empty())
        return false;
    // The name is tried as written before its decoded form, so that a file whose name really
    // contains "%20" is found first.
    std::vector<std::u16string> tries{name};
    if (name.find(u'%') != std::u16string::npos) {
        std::u16string d;
        percent_decode(name, d);
        tries.push_back(d);
    }
    for (const std::u16string& t : tries)
        for (const FileCache& cache : caches_) {
            std::string path;
            if (cache && cache(kx::pf_utf8_string(t), path) && !path.empty()) {
                // A file address needs a leading slash before the path, so one is added for a path
                // without it.
                out = u"file://" + kx::pf_utf16_string(path[0] == '/' ? path : "/" + path);
                // Kept as a record of the cache files that this document uses; document_load
                // empties it for the next one.
                cached_files_.push_back(path);
                return true;
            }
        }
    return false;
}

bool BrowserHost::local_copy(const std::u16string& name_in, std::u16string& out) const
{
    std::u16string folder = local_folder_;
    if (folder.empty())
        return false;
    std::u16string name = name_in;
    std::u16string sep;
    if (folder.back() != u'/' && folder.back() != u'\\')
        sep = folder.find(u'\\') != std::u16string::npos && folder.find(u'/') == std::u16string::npos ? u"\\" : u"/";
    const std::u16string path = folder + sep + name;
    std::vector<std::u16string> tries{path};
    if (path.find(u'%') != std::u16string::npos) {
        std::u16string d;
        percent_decode(path, d);
        tries.push_back(d);
    }
    // As written first, decoded second. inside_local is asked for each form anew, because decoding
    // can bring in separators or ".." steps that the first form did not show.
    for (const std::u16string& p : tries)
        if (inside_local(p) && exists(p)) {
            out = u"file://" + p;
            return true;
        }
    return false;
}

bool BrowserHost::url_resolve(const std::u16string& url_in, std::u16string& out)
{
    std::u16string url = url_in;
    if (url.empty())
        return false;
    // A name relative to a blank page may arrive glued to "about:blank" or "about:", so that part
    // is cut off: "about:blankpic.gif" is looked up as pic.gif. Nothing left means nothing to
    // resolve.
    if (starts_i(url, "about:blank"))
        url = url.substr(11);
    else if (starts_i(url, "about:"))
        url = url.substr(6);
    if (url.empty() || starts_i(url, "data:"))
        return false;
    // From here the first source that knows the address decides: the overridable hook, the file
    // caches, an escaped file address, the owner's prefix, then the local folder. Moving a step
    // changes which file wins when several match.
    if (on_resolve_url(url, out))
        return true;
    if (url_from_file_caches(url, out))
        return true;
    // A "file:" address with escapes: only a file inside the local folder.
    if (starts_i(url, "file:") && url.find(u'%') != std::u16string::npos) {
        // The slashes after "file:" vary in number, so they are skipped and exactly one is put
        // back after decoding.
        size_t i = 5;
        while (i < url.size() && url[i] == u'/')
            ++i;
        std::u16string path;
        percent_decode(url.substr(i), path);
        std::replace(path.begin(), path.end(), u'\\', u'/');
        path = u"/" + path;
        // Two rounds deal with an address that was escaped twice: "%2520" is "%20" after the
        // decoding above and a blank after the second one. Each form is tested before it is
        // decoded further, and the loop ends early when no percent sign is left.
        for (int round = 0; round < 2; ++round) {
            if (inside_local(path) && exists(path)) {
                out = u"file://" + path;
                return true;
            }
            if (path.find(u'%') == std::u16string::npos)
                break;
            std::u16string again;
            percent_decode(path, again);
            path = again;
        }
    }
    // The owner's address prefix and its replacement (read-only documents).
    if (!editable_ && !prefix_.empty() && starts_i(url, prefix_)) {
        std::u16string r = replacement_ + url.substr(prefix_.size());
        if (r.find(u'%') != std::u16string::npos) {
            std::u16string d;
            percent_decode(r, d);
            r = d;
        }
        // A rewritten address that names a local file must name one inside
        // the local folder.
        if (r.empty() || r[0] != u'/' || (inside_local(r) && exists(r))) {
            out = r;
            return true;
        }
    }
    if (!local_folder_.empty()) {
        std::u16string name = url;
        if (starts_i(name, "file:"))
            name = name.substr(5);
        // The slashes are stripped only for a file address. A plain name that starts with a slash
        // keeps it.
        while (!name.empty() && name[0] == u'/' && url.size() > 5 && starts_i(url, "file:"))
            name = name.substr(1);
        // An absolute path: only inside the local folder.
        if (starts_i(url, "file:") && !name.empty()) {
            std::u16string path = u"/" + name;
            std::replace(path.begin(), path.end(), u'\\', u'/');
            std::u16string decoded;
            percent_decode(path, decoded);
            for (const std::u16string& p : {path, decoded})
                if (inside_local(p) && exists(p)) {
                    out = u"file://" + p;
                    return true;
                }
        }
        // A "cid:" address names a part of the message, and its file is looked up in the local
        // folder by that name. Other names with a colon carry some other scheme and are not looked
        // up.
        const bool cid = starts_i(name, "cid:");
        if (cid)
            name = name.substr(4);
        if (cid || name.find(u':') == std::u16string::npos) {
            const size_t at = name.rfind(u'@');
            if (at != std::u16string::npos && at > 0) {
                bool hex = true;
                for (size_t i = at + 1; i < name.size() && hex; ++i)
                    hex = name[i] == u'.' || (name[i] < 128 && std::isxdigit(static_cast<int>(name[i])));
                if (hex)
                    name = name.substr(0, at);
            }
            if (!name.empty() && name.find(u"..") == std::u16string::npos && local_copy(name, out))
                return true;
            return false;
        }
    }
    return false;
}

// Takes web pictures that could be replaced by a file of the local folder, asks for the status of
// each web address, and puts the local file in place of those that fail. The web address stays
// where the answer is good.
void BrowserHost::status_checks_start(std::vector<std::pair<int32_t, std::u16string>> checks)
{
    if (checks.empty())
        return;
    // Off the GUI thread: the worker only asks; the GUI thread changes the
    // tree when the answers come, through the poster.
    struct Job {
        int32_t node;
        std::u16string url;
        std::u16string local;
        int status = 0;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (auto& c : checks) {
        Job j{c.first, c.second, std::u16string()};
        // The name to look for is the part behind the document's base address, or else what
        // follows the last slash. Without a slash, find_last_of gives npos, npos + 1 is 0, and the
        // whole text remains.
        std::u16string name = c.second;
        if (!base_url_.empty() && starts_i(name, base_url_))
            name = name.substr(base_url_.size());
        else
            name = name.substr(name.find_last_of(u'/') + 1);
        // With slashes turned into backslashes, one search finds either kind. A name that still
        // has a folder in it, or has no local copy, needs no check: there would be nothing to put
        // in its place.
        std::replace(name.begin(), name.end(), u'/', u'\\');
        if (name.find(u'\\') != std::u16string::npos || !local_copy(name, j.local))
            continue;
        jobs->push_back(j);
    }
    if (jobs->empty())
        return;
    // Counted up here for the whole batch and counted down one by one when the answers are
    // handled, both outside the worker.
    status_pending_ += static_cast<int>(jobs->size());
    std::weak_ptr<int> life = life_;
    // The worker gets copies of the query and the poster. It runs detached, and a call to a setter
    // or the end of the host must not reach the objects it is using.
    StatusQuery query = status_;
    Poster post = post_;
    std::thread([jobs, query, post, life, this] {
        for (Job& j : *jobs)
            j.status = query ? query(j.url) : 0;
        if (!post)
            return;
        post([jobs, life, this] {
            // The pointer to the host is used only behind this test. The worker itself does not
            // touch the host at all.
            if (life.expired())
                return;
            bool changed = false;
            for (const Job& j : *jobs) {
                --status_pending_;
                // Success is 200 to 299. Everything else, including the 0 given when there is no
                // query, leads to the local copy.
                if (j.status >= 200 && j.status <= 299)
                    continue;
                kx::HtmlDocNode& n = tree_.nodes[static_cast<size_t>(j.node)];
                // The value is compared with the address that was asked about, so an attribute
                // that was changed in the meantime is left as it is.
                for (auto& a : n.attributes)
                    if ((a.first == "src" || a.first == "background") && kx::pf_utf16_string(a.second) == j.url) {
                        a.second = kx::pf_utf8_string(j.local);
                        changed = true;
                    }
            }
            if (changed)
                tree_changed();
        });
    }).detach();
}

std::u16string BrowserHost::base_href_get() const
{
    // The first "base" element decides, even if it has no address. One without a parent is passed
    // over, because detached nodes stay in the table.
    for (const kx::HtmlDocNode& n : tree_.nodes)
        if (n.name == "base" && n.parent >= 0) {
            const std::string* href = n.attribute("href");
            return href ? kx::pf_utf16_string(*href) : std::u16string();
        }
    return std::u16string();
}

void BrowserHost::image_fixup()
{
    // Runs once for each load: fixup_done_ is cleared in document_load. Without it, a second pass
    // would try to resolve addresses that have already been rewritten.
    if (fixup_done_ || tree_.element_count() <= 3)
        return;
    fixup_done_ = true;
    // The base address is needed by the two later steps, which cut it off web addresses to get the
    // file's name. With a slash at its end, what remains does not begin with one.
    base_url_ = base_href_get();
    if ((starts_i(base_url_, "http:") || starts_i(base_url_, "https:")) && base_url_.back() != u'/')
        base_url_ += u'/';
    std::vector<std::pair<int32_t, std::u16string>> web;
    for (size_t i = 0; i < tree_.nodes.size(); ++i) {
        kx::HtmlDocNode& n = tree_.nodes[i];
        const char* attr = nullptr;
        if (n.name == "img")
            attr = "src";
        else if (n.name == "td" || n.name == "th" || n.name == "table" || n.name == "body")
            attr = "background";
        if (!attr)
            continue;
        for (auto& a : n.attributes) {
            if (a.first != attr)
                continue;
            // In this mode the pictures are taken out altogether: the attribute stays, but empty,
            // and no address is resolved.
            if (image_mode_ == 1) {
                a.second.clear();
                continue;
            }
            const std::u16string url = kx::pf_utf16_string(a.second);
            std::u16string out;
            // What can be resolved is rewritten at once. Web addresses that could not be are
            // gathered for the second step, and only if there is an absolute local folder that
            // might hold a copy.
            if (url_resolve(url, out)) {
                a.second = kx::pf_utf8_string(out);
            } else if ((starts_i(url, "http://") || starts_i(url, "https://")) && !local_folder_.empty() &&
                       local_folder_[0] == u'/') {
                web.emplace_back(static_cast<int32_t>(i), url);
            }
        }
    }
    if (web.empty())
        return;
    if (content_trusted()) {
        status_checks_start(std::move(web));
        return;
    }
    // Untrusted: no request leaves; the web copy would not show, so the
    // local one does.
    for (const auto& w : web) {
        // The same rule for names as in status_checks_start: behind the base or behind the last
        // slash, and not one with a folder in it.
        std::u16string name = w.second;
        if (!base_url_.empty() && starts_i(name, base_url_))
            name = name.substr(base_url_.size());
        else
            name = name.substr(name.find_last_of(u'/') + 1);
        std::u16string local;
        if (name.find(u'/') != std::u16string::npos || !local_copy(name, local))
            continue;
        for (auto& a : tree_.nodes[static_cast<size_t>(w.first)].attributes)
            if ((a.first == "src" || a.first == "background") && kx::pf_utf16_string(a.second) == w.second)
                a.second = kx::pf_utf8_string(local);
    }
}

// --- Selection -------------------------------------------------------------------

int32_t BrowserHost::selection_kind()
{
    // The answers are 0 for no selection, 1 for text and 2 for a selected control in design mode.
    // The control is asked about first, as the view's own selection does not tell of it.
    if (design_ && design_->control() >= 0)
        return 2;
    return view_.selection_empty() ? 0 : 1;
}

bool BrowserHost::selection_text_get_w(std::u16string& out)
{
    out = view_.selection_empty() ? std::u16string() : view_.selection_text();
    return !out.empty();
}

bool BrowserHost::selection_text_get(std::string& out)
{
    std::u16string w;
    const bool r = selection_text_get_w(w);
    out.clear();
    for (char16_t c : w)
        out += static_cast<char>(c & 0xFF);
    return r;
}

int32_t BrowserHost::selection_collapse(bool to_start)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    // Anchor and focus can stand in either order, depending on the direction of the selection, so
    // the start and end are the smaller and the larger of the two.
    const int32_t a = std::min(view_.selection_anchor(), view_.selection_focus());
    const int32_t b = std::max(view_.selection_anchor(), view_.selection_focus());
    view_.selection_set(to_start ? a : b, to_start ? a : b);
    // The editor's selection follows, so that what acts on it next (a
    // replacement, typing) finds the caret where the view shows it.
    if (design_)
        design_->selection_from_view();
    return BH_S_OK;
}

int32_t BrowserHost::text_before_caret_get(std::u16string& out)
{
    // Takes the text before the start of the selection, not before its moving end. A negative
    // index gives empty text.
    const int32_t at = std::min(view_.selection_anchor(), view_.selection_focus());
    out = view_.layout_map().text.substr(0, static_cast<size_t>(std::max(0, at)));
    return BH_S_OK;
}

int32_t BrowserHost::caret_element()
{
    // Turns the selection's focus into an element: a text node gives its parent, an element
    // itself. -1 means that the index belongs to no node, and callers look upward from the result
    // for a block, table or row.
    int32_t node = -1;
    int32_t offset = 0;
    const kx::HtmlLayoutMap& map = view_.layout_map();
    if (!map.node_of(view_.selection_focus(), node, offset) || node < 0)
        return -1;
    return tree_.nodes[static_cast<size_t>(node)].is_text() ? tree_.nodes[static_cast<size_t>(node)].parent : node;
}

void BrowserHost::undo_unit_begin(const char* title)
{
    // Begin and end must come in pairs. In design mode the editor keeps the unit; elsewhere the
    // hook is told, with true for the beginning.
    if (design_)
        design_->unit_begin(title);
    else if (undo_hook_)
        undo_hook_(true, title);
}

void BrowserHost::undo_unit_end()
{
    if (design_)
        design_->unit_end();
    else if (undo_hook_)
        undo_hook_(false, nullptr);
}

int32_t BrowserHost::selection_wrap(const char* tag, const std::vector<std::pair<std::string, std::string>>& attributes,
                                    const char* undo_title)
{
    // Puts a new element around the selected text. The text nodes at the two ends are split so
    // that the selection consists of whole nodes, and these are then moved under the element. Both
    // ends must be text with the same parent, or the new element would have to cut across others.
    if (!tag || !*tag)
        return BH_E_INVALIDARG;
    if (view_.selection_empty())
        return BH_E_FAIL;
    const kx::HtmlLayoutMap& map = view_.layout_map();
    const int32_t a = std::min(view_.selection_anchor(), view_.selection_focus());
    const int32_t b = std::max(view_.selection_anchor(), view_.selection_focus());
    int32_t na = -1;
    int32_t oa = 0;
    int32_t nb = -1;
    int32_t ob = 0;
    if (!map.node_of(a, na, oa) || !map.node_of(b, nb, ob) || na < 0 || nb < 0)
        return BH_E_FAIL;
    const kx::HtmlDocNode& ta = tree_.nodes[static_cast<size_t>(na)];
    const kx::HtmlDocNode& tb = tree_.nodes[static_cast<size_t>(nb)];
    if (!ta.is_text() || !tb.is_text() || ta.parent != tb.parent)
        return BH_E_FAIL; // the ends must stand in one element
    if (undo_title)
        undo_unit_begin(undo_title);
    // Copied before the first insertion: ta and tb refer into the node table, which
    // tree_node_insert can enlarge and so move. For the same reason the list of children is
    // fetched again after the insertions.
    const int32_t parent = ta.parent;
    // Split the end first, then the start, so that the node numbers hold.
    std::vector<int32_t>& kids = tree_.nodes[static_cast<size_t>(parent)].children;
    const size_t ia = static_cast<size_t>(std::find(kids.begin(), kids.end(), na) - kids.begin());
    size_t ib = static_cast<size_t>(std::find(kids.begin(), kids.end(), nb) - kids.begin());
    {
        const std::string text = tree_.nodes[static_cast<size_t>(nb)].text;
        // Inserts what follows the selection as a node of its own, unless the selection reaches
        // the end of the text.
        if (static_cast<size_t>(ob) < text.size()) {
            tree_.nodes[static_cast<size_t>(nb)].text = text.substr(0, static_cast<size_t>(ob));
            tree_node_insert(tree_, parent, ib + 1, std::string(), text.substr(static_cast<size_t>(ob)));
        }
    }
    int32_t first = na;
    size_t first_at = ia;
    {
        const std::string text = tree_.nodes[static_cast<size_t>(na)].text;
        if (oa > 0) {
            tree_.nodes[static_cast<size_t>(na)].text = text.substr(0, static_cast<size_t>(oa));
            const std::string rest = text.substr(static_cast<size_t>(oa));
            // Both ends in one node: "Hello world" with offsets 6 and 8 has already lost "rld" to
            // the end split, and now keeps "Hello ", while "wo" becomes a new node at ia + 1. That
            // node is then also the end, hence ib = ia + 1.
            if (na == nb) {
                // The end split above kept [0, ob) in the node.
                first = tree_node_insert(tree_, parent, ia + 1, std::string(),
                                         rest.substr(0, static_cast<size_t>(ob - oa)));
                tree_.nodes[static_cast<size_t>(na)].text = text.substr(0, static_cast<size_t>(oa));
                ib = ia + 1;
            } else {
                first = tree_node_insert(tree_, parent, ia + 1, std::string(), rest);
                // The node inserted at the start pushes the end's node one place on.
                ++ib;
            }
            first_at = ia + 1;
        }
    }
    const int32_t element = tree_node_insert(tree_, parent, first_at, tag, std::string());
    for (const auto& at : attributes)
        tree_.nodes[static_cast<size_t>(element)].attributes.push_back(at);
    // Move the nodes from first to the end's node into the new element.
    std::vector<int32_t>& siblings = tree_.nodes[static_cast<size_t>(parent)].children;
    // The new element stands at first_at, so the selected nodes begin one behind it. For "Hello
    // world" as the first child the element is child 1, from is 2 and to is 3, and just "wo"
    // moves.
    const size_t from = first_at + 1;
    const size_t to = ib + 1 + 1; // the element shifted the end by one
    std::vector<int32_t> moved(siblings.begin() + static_cast<long>(from),
                               siblings.begin() + static_cast<long>(std::min(to, siblings.size())));
    siblings.erase(siblings.begin() + static_cast<long>(from),
                   siblings.begin() + static_cast<long>(std::min(to, siblings.size())));
    for (int32_t m : moved)
        tree_.nodes[static_cast<size_t>(m)].parent = element;
    tree_.nodes[static_cast<size_t>(element)].children = moved;
    (void)first;
    if (undo_title)
        undo_unit_end();
    tree_changed();
    return BH_S_OK;
}

int32_t BrowserHost::remove_format()
{
    if (!created_)
        return BH_E_NOINTERFACE;
    if (view_.selection_empty())
        return BH_S_OK;
    static const std::vector<const char*> inline_formats = {"b", "i", "u", "s", "strike", "em", "strong", "font",
                                                            "span", "sub", "sup", "small", "big", "tt"};
    const kx::HtmlLayoutMap& map = view_.layout_map();
    const int32_t a = std::min(view_.selection_anchor(), view_.selection_focus());
    const int32_t b = std::max(view_.selection_anchor(), view_.selection_focus());
    std::vector<int32_t> gone;
    // Positions are half open, so a run that merely touches the selection is left out: for a
    // selection from 5 to 8, a run from 0 to 5 does not count.
    for (const kx::HtmlMapRun& r : map.runs) {
        if (r.first + r.count <= a || r.first >= b || r.node < 0)
            continue;
        // Climbs from the run through all enclosing formats, since they can be nested. They are
        // gathered first and unwrapped afterwards, because the loop still walks the tree. An
        // element is unwrapped whole, even when the selection covers only part of its text.
        for (int32_t e = element_enclosing(tree_, r.node, inline_formats); e >= 0;
             e = element_enclosing(tree_, tree_.nodes[static_cast<size_t>(e)].parent, inline_formats))
            if (std::find(gone.begin(), gone.end(), e) == gone.end())
                gone.push_back(e);
    }
    for (int32_t e : gone)
        element_unwrap(tree_, e);
    if (!gone.empty())
        tree_changed();
    return BH_S_OK;
}

int32_t BrowserHost::stock_format_normal()
{
    // One undo unit spans both steps. With a selection, remove_format does the work; without one
    // it changes nothing, and the headings and formats around the caret are unwrapped instead.
    undo_unit_begin("Stock Format: Normal");
    const int32_t hr = remove_format();
    if (view_.selection_empty()) {
        static const std::vector<const char*> names = {"h1", "h2", "h3", "h4", "h5", "h6", "pre", "em", "b", "u"};
        std::vector<int32_t> gone;
        for (int32_t e = element_enclosing(tree_, caret_element(), names); e >= 0;
             e = element_enclosing(tree_, tree_.nodes[static_cast<size_t>(e)].parent, names))
            gone.push_back(e);
        for (int32_t e : gone)
            element_unwrap(tree_, e);
        if (!gone.empty())
            tree_changed();
    }
    undo_unit_end();
    return hr;
}

int32_t BrowserHost::row_move(int step)
{
    // Moves the caret's row by step within its table and wraps around at both ends. The nearest
    // table and the nearest row are used, so a caret in an inner table moves a row of that one.
    const int32_t cell_node = caret_element();
    const int32_t table = element_enclosing(tree_, cell_node, {"table"});
    if (table < 0)
        return BH_E_NOINTERFACE;
    // The table's rows, through its sections, not those of inner tables.
    std::vector<int32_t> rows;
    for (int32_t k : tree_.nodes[static_cast<size_t>(table)].children) {
        const kx::HtmlDocNode& n = tree_.nodes[static_cast<size_t>(k)];
        if (n.name == "tr")
            rows.push_back(k);
        else if (n.name == "tbody" || n.name == "thead" || n.name == "tfoot")
            for (int32_t r : n.children)
                if (tree_.nodes[static_cast<size_t>(r)].name == "tr")
                    rows.push_back(r);
    }
    if (rows.empty())
        return BH_E_NOINTERFACE;
    auto has_cells = [&](int32_t r) {
        for (int32_t c : tree_.nodes[static_cast<size_t>(r)].children)
            if (tree_.nodes[static_cast<size_t>(c)].name == "td" || tree_.nodes[static_cast<size_t>(c)].name == "th")
                return true;
        return false;
    };
    // Goes backwards, so that erasing an entry does not shift those still to be looked at. Rows
    // without cells are taken out of the table as well, and so do not count as places to move to.
    for (size_t i = rows.size(); i-- > 0;)
        if (!has_cells(rows[i])) {
            tree_node_detach(tree_, rows[i]);
            rows.erase(rows.begin() + static_cast<long>(i));
        }
    if (rows.size() <= 1)
        return BH_E_FAIL;
    const int32_t caret_row = element_enclosing(tree_, cell_node, {"tr"});
    const auto at = std::find(rows.begin(), rows.end(), caret_row);
    if (at == rows.end())
        return BH_E_FAIL;
    const int n = static_cast<int>(rows.size());
    const int from = static_cast<int>(at - rows.begin());
    // With three rows, moving the last one on gives 3 and wraps to 0; moving the first one back
    // gives -1 and wraps to 2. A larger step also lands at the end it wraps to, not beyond it.
    int to = from + step;
    if (to < 0)
        to = n - 1;
    else if (to >= n)
        to = 0;
    // Take the row out, then put it where row "to" stands in the list
    // without it (Windows' moveRow).
    const int32_t row = rows[static_cast<size_t>(from)];
    tree_node_detach(tree_, row);
    rows.erase(rows.begin() + from);
    int32_t parent;
    size_t position;
    // For rows A, B, C and A moving to 1, the list without A is B, C; A goes before C and the
    // result is B, A, C. Moving A to 2 finds no row there any more, so it goes behind the last
    // one.
    if (to >= static_cast<int>(rows.size())) {
        parent = tree_.nodes[static_cast<size_t>(rows.back())].parent;
        const auto& kids = tree_.nodes[static_cast<size_t>(parent)].children;
        position = static_cast<size_t>(std::find(kids.begin(), kids.end(), rows.back()) - kids.begin()) + 1;
    } else {
        const int32_t before = rows[static_cast<size_t>(to)];
        // The parent is that of the neighbouring row, so a row can pass from one section of the
        // table to another, such as from tbody to tfoot.
        parent = tree_.nodes[static_cast<size_t>(before)].parent;
        const auto& kids = tree_.nodes[static_cast<size_t>(parent)].children;
        position = static_cast<size_t>(std::find(kids.begin(), kids.end(), before) - kids.begin());
    }
    std::vector<int32_t>& kids = tree_.nodes[static_cast<size_t>(parent)].children;
    kids.insert(kids.begin() + static_cast<long>(position), row);
    tree_.nodes[static_cast<size_t>(row)].parent = parent;
    tree_changed();
    // The caret to the start of the moved row's first cell.
    const kx::HtmlLayoutMap& map = view_.layout_map();
    for (const kx::HtmlMapRun& r : map.runs) {
        if (r.node < 0)
            continue;
        // The map was made anew by tree_changed, so it is searched afterwards. Runs come in the
        // order of the text, and the first whose nearest row is the moved one gives the caret its
        // place. If there is none, the selection stays as tree_changed left it.
        if (element_enclosing(tree_, r.node, {"tr"}) == row) {
            view_.selection_set(r.first, r.first);
            break;
        }
    }
    return BH_S_OK;
}

} // namespace ostrel
