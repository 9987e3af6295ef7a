#pragma once
// What the message view shows of one message, computed without a window:
// the header values and the security line, the HTML document the HTML view
// loads (cleaned, its inline images pointing at local files), the Text
// view's document, the Raw HTML text, the attachment rows, the strip and
// download-control flags, and the tab to open. The view
// (email_viewer_control.h) runs these steps and puts the results into its
// controls; tests and the fuzz target run them alone.
//
// Inline images are written, each to a file of its own (created
// exclusively, mode 0600, under a safe name made unique in the folder), into
// the view's temporary folder; a name taken from the message never leaves
// that folder. The files are deleted before the next message is shown and
// when their owner goes.
//
// GUI-thread code, but nothing here touches a window.

#include "client/viewer/header_summary.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {
class CrackedEmail;
class CrackedEmailSection;
} // namespace kx

namespace ostrel {

// The drawer folders of the view, in their order.
enum EmailViewTab : int32_t {
    EMAIL_TAB_HTML = 0,
    EMAIL_TAB_TEXT = 1,
    EMAIL_TAB_ATTACHMENTS = 2,
    EMAIL_TAB_MIME = 3,
    EMAIL_TAB_RAW_HTML = 4,
};

// Active-content strip flags of the three trust levels.
constexpr uint32_t EMAIL_STRIP_UNTRUSTED = 0x73A;
constexpr uint32_t EMAIL_STRIP_SENDER_TRUSTED = 0x338;
constexpr uint32_t EMAIL_STRIP_CONTENT_TRUSTED = 0x138;
// Download-control flags the HTML view always gets (no client pull, no
// behaviours, no frame downloads, no ActiveX, no Java, no scripts).
constexpr uint32_t EMAIL_DLCTL_ALWAYS = 0x20009780;

extern const char* const EMAIL_TEXT_FONT_DEFAULT;

// The questions the display asks the view (the view's hook slots); the
// base answers with the fixed defaults, a client view from its settings.
class EmailViewerHooks {
public:
    virtual ~EmailViewerHooks();
    // 216: 1 the HTML tab when there is HTML, else Text; 2 the Text tab
    // when there is body text, else HTML; anything else keeps the tab.
    virtual int32_t default_tab_mode() { return 1; }
    // 221: the bodies before display (plain text and HTML, as bytes).
    virtual void bodies_adjust(const kx::String& /*text*/, const kx::String& /*html*/) {}
    // 223: the sender-trusted and content-trusted flags of the message.
    virtual void trust_flags_get(const kx::CrackedEmail& /*message*/, bool& sender_trusted, bool& content_trusted)
    {
        sender_trusted = false;
        content_trusted = false;
    }
    virtual bool strip_objects() { return true; }   // 225
    virtual bool strip_scripts() { return true; }   // 226
    virtual int32_t text_wrap_width() { return 80; } // 227; 0x7FFFFFFF: no wrapping
    virtual std::string text_font();                 // 228
    virtual bool allow_sounds() { return false; }   // 229
    virtual bool allow_images() { return false; }   // 230
    virtual bool allow_videos() { return false; }   // 231
};

// The inline images of the shown message, as files.
class InlineImageFiles {
public:
    InlineImageFiles() = default;
    ~InlineImageFiles();
    InlineImageFiles(const InlineImageFiles&) = delete;
    InlineImageFiles& operator=(const InlineImageFiles&) = delete;

    // The folder the files go to (8-bit path, made when first needed).
    void folder_set(const std::string& folder) { folder_ = folder; }
    const std::string& folder() const { return folder_; }
    // Deletes the files and empties the map.
    void clear();
    // Writes every image section of the message (depth first) and enters
    // its file under its lower-case name, Content-Location and Content-ID.
    void save(const kx::CrackedEmail& message);
    // Lower-case key to the file's path.
    const std::map<std::string, std::string>& map() const { return map_; }
    const std::vector<std::string>& files() const { return files_; }

private:
    void save_section(const kx::CrackedEmailSection& section);

    std::string folder_;
    std::map<std::string, std::string> map_;
    std::vector<std::string> files_;
};

// The img src and body/td/table background values found in the map,
// rewritten to the files' addresses (each file's escaped name, relative to
// the folder the pictures are written to, which the HTML view is given as
// its local folder); everything else stays as it was. Returns how many
// were rewritten.
int html_cid_links_rewrite(kx::String& html, const std::map<std::string, std::string>& map);

struct AttachmentRow {
    std::u16string filename;
    std::u16string size;
    std::string type;
    std::string encoding;
    int32_t section = -1; // the attachment's index in the message's list
};

struct EmailDisplay {
    bool blank = true; // the text was empty or only blanks: nothing shown
    bool parsed = false;
    uint32_t smime_status = 3;
    bool smime_encrypted = false;
    std::u16string different_signer;
    bool sender_trusted = false;
    bool content_trusted = false;
    HeaderSummary headers;
    SecurityLine security;
    std::u16string raw_html; // the HTML body as text (Raw HTML view)
    bool has_html = false;
    bool has_text = false;    // the plain-text body holds more than blanks
    std::string text_charset; // as used for the Text view
    uint32_t strip_flags = 0;
    uint32_t download_flags = 0;
    std::string html;      // the HTML view's document, UTF-8
    // The document Trust All shows: cleaned alike, but with the content
    // from the web that the restricted one leaves out; remote content
    // tells whether the two differ (whether there is anything to trust).
    std::string html_trusted;
    bool remote_content = false;
    std::string text_html; // the Text view's document
    // With a wrap width (text columns, 0 for none): the same document
    // unwrapped, for a view narrower than the width; empty when wrapping
    // changed nothing.
    std::string text_html_unwrapped;
    int32_t text_columns = 0;
    std::vector<AttachmentRow> attachments;
};

// Runs the display steps on raw (the message as stored). stored_results:
// the view may read the results our spam step stored (header_summary.h).
void email_display_compute(const kx::String& raw, EmailViewerHooks& hooks, bool stored_results,
                           InlineImageFiles& images, kx::CrackedEmail& message, EmailDisplay& out);

// The tab to open after a display: the Attachments and MIME tabs stay
// open; otherwise the default tab mode decides.
int32_t email_tab_choose(int32_t open_tab, int32_t mode, bool has_html, bool has_text);

// The HTML view's document of an HTML body (UTF-8): cleaned with the strip
// flags, its inline images pointing at their files (the map of
// InlineImageFiles), made a whole document.
std::string email_html_document(const kx::String& html_utf8, uint32_t strip,
                                const std::map<std::string, std::string>& images);

// An HTML body made a whole document: the html and body lines around it
// when it lacks them, and the X-UA-Compatible line in its head.
void email_html_document_complete(std::string& html);

} // namespace ostrel
