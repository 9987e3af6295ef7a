// The stand-alone help viewer: its command line, the hand-over to a help
// window of the same caption in another copy of the program, the window
// over the document, and the keyword test.

#include "qdf/qdf_help_viewer.h"

#include "core/runtime/kx_fatal.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_file.h"
#include "qdf/qdf_help_window.h"
#include "system/process/kx_command_line.h"
#include "system/process/kx_pump.h"
#include "window/kx_error_box.h"
#include "window/kx_message_box.h"
#include "window/kx_string_message.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kx {

namespace {

// A keyword list bigger than this is not read: no index holds so many.
constexpr int64_t k_keyword_list_max = int64_t(64) << 20;

// The length of a String counts bytes, so a text of 10 bytes holds 5 UTF-16 units. An empty or
// null String gives an empty result without its data being read.
std::u16string u16_of(const String& w)
{
    return w.length > 0 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

// The reverse of u16_of: set_w is given the count in UTF-16 units, not in bytes.
String wide_of(const std::u16string& s)
{
    String w;
    w.set_w(s.data(), int(s.size()));
    return w;
}

String wide_of_cstr(const char* s)
{
    String w;
    w.set_widened(s);
    return w;
}

// Copies by the stored length, not up to the first null byte.
std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Folds A to Z and leaves every other character as it is, which is enough for the switch letters
// and "help".
char16_t lower16(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// An empty string counts as blank too. The test goes byte by byte, so it suits 8-bit text and not
// UTF-16.
bool blank(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] != ' ' && s.data[i] != '\t' && s.data[i] != '\r' && s.data[i] != '\n')
            return false;
    return true;
}

// The system code page's text ("?" for what it cannot show).
String narrow_of(const std::u16string& s)
{
    String narrow;
    if (!s.empty())
        (void)wide_string_to_multibyte(wide_of(s), narrow, ANSI_CODEPAGE, "?", 0);
    return narrow;
}

// The tokens, each with its double-quoted sections unquoted.
std::vector<std::u16string> tokens_of(const String& line_w)
{
    std::vector<std::u16string> out;
    // cmdline_next_argument_w takes its argument off the front of the string it is given, so the
    // loop works on a copy and the caller's line stays whole.
    String rest = line_w;
    for (int guard = 0; guard < 1 << 20; ++guard) {
        // Blanks alone, or nothing at all, end the list here, so trailing blanks are not handed on
        // as one more argument.
        bool only_blanks = true;
        for (int i = 0; i < rest.length / 2; ++i)
            if (rest.data_w()[i] != u' ' && rest.data_w()[i] != u'\t' && rest.data_w()[i] != u'\r' &&
                rest.data_w()[i] != u'\n')
                only_blanks = false;
        if (only_blanks)
            break;
        // Kept to see whether the call consumed anything. If it did not, the loop ends instead of
        // adding the same token again and again up to the guard count.
        const String before = rest;
        out.push_back(u16_of(cmdline_next_argument_w(rest)));
        if (rest.length >= before.length && rest.equals(before))
            break; // no progress: nothing more to read
    }
    return out;
}

// "/help" and "-HELP" match. The length must be exactly 5, so "/h" and "/helper" do not.
bool is_help_switch(const std::u16string& token)
{
    if (token.size() != 5 || (token[0] != u'/' && token[0] != u'-'))
        return false;
    const char16_t* help = u"help";
    for (size_t i = 0; i < 4; ++i)
        if (lower16(token[i + 1]) != help[i])
            return false;
    return true;
}

// A switch's text after its letter, without one opening and one closing
// double quote (the /c"Text" form).
std::u16string switch_text(const std::u16string& token)
{
    // Needs a token of at least two characters; the callers have already matched the second one.
    // /c"My Help" gives My Help and a bare /c gives an empty text. A lone quote is removed by the
    // first test, and the second then finds nothing left.
    std::u16string text = token.substr(2);
    if (!text.empty() && text.front() == u'"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == u'"')
        text.pop_back();
    return text;
}

} // namespace

// Gathers caption, keyword and document in UTF-16 and converts them once the tokens are read. A
// later /c or /k replaces an earlier one, while a second /t or a second document is an error. The
// first error ends the reading; what was gathered until then is still filled in beside it.
QDFViewerCommandLine help_viewer_command_line(const String& line_w)
{
    QDFViewerCommandLine out;
    std::u16string caption = u"QHelp", keyword, document;
    bool have_document = false;
    for (const std::u16string& token : tokens_of(line_w)) {
        if (out.error)
            break;
        // An empty argument ("") names nothing: no document to refuse.
        if (token.empty())
            continue;
        bool is_switch = !token.empty() && (token[0] == u'/' || token[0] == u'-');
        // Here an absolute path begins with "/" too: a token that holds a
        // second "/" and names a help document is the document, not a
        // switch.
        if (is_switch && token[0] == u'/' && token.find(u'/', 1) != std::u16string::npos) {
            // The extension test takes the 8-bit path form. "/home/guide.qdf" has its second "/"
            // at index 5 and a help extension, so it is the document; "/cUser/Guide" has a second
            // "/" but no such extension and stays a caption switch.
            String narrow;
            path_to_narrow(wide_of(token), narrow, 0);
            if (path_has_extension(narrow, "qdfc") || path_has_extension(narrow, "qdf"))
                is_switch = false;
        }
        if (!is_switch) {
            if (have_document) {
                out.error = 2;
                out.error_token = wide_of(token);
                break;
            }
            have_document = true;
            document = token;
            continue;
        }
        // Skipped before the letter is looked at: "h" is none of the letters below and would be
        // refused as an unknown switch.
        if (is_help_switch(token))
            continue;
        // A lone "/" or "-" gets the letter 0 and ends as error 1, so switch_text is not called
        // with a token too short for it.
        const char16_t letter = token.size() >= 2 ? lower16(token[1]) : 0;
        if (letter == u'c') {
            const std::u16string text = switch_text(token);
            caption = text.empty() ? u"QHelp" : text;
        } else if (letter == u'k') {
            keyword = switch_text(token);
        } else if (letter == u't' && !out.test_mode) {
            // Once this is set, another /t fails the condition above and falls through to the
            // refusal.
            out.test_mode = true;
            out.test_file = wide_of(switch_text(token));
        } else {
            out.error = 1;
            out.error_token = wide_of(token);
        }
    }
    out.caption = narrow_of(caption);
    out.keyword = narrow_of(keyword);
    if (have_document && !document.empty()) {
        String narrow;
        // A relative name is resolved against the current folder: "guide.qdf" in /docs becomes
        // /docs/guide.qdf.
        path_to_narrow(wide_of(document), narrow, 0);
        if (!path_is_absolute(narrow))
            path_make_absolute(narrow, current_folder());
        out.document = narrow;
    }
    return out;
}

bool help_switch_present_in(const String& line_w)
{
    for (const std::u16string& token : tokens_of(line_w))
        if (is_help_switch(token))
            return true;
    return false;
}

bool help_switch_present() { return help_switch_present_in(command_line_arguments_w()); }

bool help_viewer_mode_run()
{
    if (!help_switch_present())
        return false;
    help_viewer_main();
    return true;
}

bool help_viewer_arguments(Vector<String>& argv)
{
    // The path is checked before anything is added, so an answer of false leaves argv untouched.
    const String program = app_file_path();
    if (program.length == 0)
        return false;
    argv.add(program);
    argv.add(String::from_cstr("/help"));
    return true;
}

// Looks keywords up in the document's index, so the document must be compiled first, as
// help_viewer_main sees to. A keyword listed twice is counted twice and, if missing, reported
// twice. A list without keywords gives "0 keywords are all valid".
String help_keywords_report(QDFViewer& viewer, const String& list)
{
    int count = 0;
    std::string invalid;
    const std::string text = std_of(list);
    size_t start = 0;
    // The bound includes text.size(), so the last line is read with or without a final newline.
    // With "alpha\r\nbeta" the newline is at 6 and start becomes 7; then none is found, end is 11,
    // start becomes 12 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // The trimming also removes the "\r" of a "\r\n" line end. In a line of blanks a is npos,
        // and the line becomes empty and is not counted.
        const size_t a = line.find_first_not_of(" \t\r\f\v");
        const size_t b = line.find_last_not_of(" \t\r\f\v");
        line = a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
        if (!line.empty()) {
            ++count;
            if (!viewer.document.index_keyword_find(String::from_cstr(line.c_str())))
                invalid += line + "\r\n";
        }
        start = end + 1;
    }
    if (!invalid.empty())
        return String::from_cstr(("Invalid keywords:\r\n" + invalid).c_str());
    // The fixed text has 23 characters and the count at most 10 digits, so 64 bytes are enough.
    char all[64];
    std::snprintf(all, sizeof all, "%d keywords are all valid", count);
    return String::from_cstr(all);
}

void help_viewer_main()
{
    const QDFViewerCommandLine line = help_viewer_command_line(command_line_arguments_w());
    if (line.error == 1)
        cmdline_switch_invalid_w(u16_of(line.error_token).c_str());
    if (line.error == 2)
        cmdline_parameter_invalid_w(u16_of(line.error_token).c_str());

    // Another copy of the program that shows this caption takes the keyword
    // (it comes to the front in any case) and this copy ends.
    if (!line.test_mode) {
        (void)string_messages_register();
        String caption_w;
        (void)string_to_wide(line.caption, caption_w, ANSI_CODEPAGE);
        const std::u16string class_w = u16_of(wide_of_cstr(QDF_HELP_WINDOW_CLASS));
        const std::string keyword = std_of(line.keyword);
        // An empty keyword is sent as well: the receiving window's on_string_message then comes to
        // the front and keeps its topic. On true this copy returns before it has made a window.
        if (instance_message_post_string(class_w.c_str(), u16_of(caption_w).c_str(), QDF_COMMAND_KEYWORD,
                                         keyword.c_str()))
            return;
    }

    QDFHelpWindow window;
    const std::string caption = std_of(line.caption);
    if (line.document.length > 0 && !blank(line.document)) {
        File file;
        String content;
        const int code = file.open(line.document.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ,
                                   FILE_ATTRIBUTE_NORMAL_VALUE | PF_ATTR_PLAIN_ONLY);
        // The order matters: the size is asked only of a file that did open, and a document above
        // 256 MiB is refused before it is read into memory.
        bool read = code == 0 && file.size64() <= (int64_t(256) << 20) && file.read_all(content);
        String reason;
        // Taken before the file is closed, as closing could replace the last error.
        if (!read)
            reason = code != 0 ? String::from_cstr(file_error_text(code))
                               : (file.error_text.length > 0 ? file.error_text : file_system_error_text());
        (void)file.close();
        if (!read) {
            String path_w, reason_w;
            path_to_wide(line.document, path_w, 0);
            (void)string_to_wide(reason, reason_w, ANSI_CODEPAGE);
            fatal_error_w(u"Error:  failed to open QDF document \"%s\":\r\n\r\n%s", u16_of(path_w).c_str(),
                          u16_of(reason_w).c_str());
        }
        QDFViewer& v = window.viewer;
        // Set before the window opens, because on_create runs settings_exchange, which reads the
        // window's section only when viewer.settings_path is filled.
        v.settings_file_set(line.document);
        v.document_path = line.document;
        v.document.folder = path_parent(line.document);
        if (path_has_extension(line.document, "qdfc")) {
            MemoryStream stream;
            stream.data = content;
            // A compiled document is loaded into a window that is already open, and compiled_load
            // is not tried when open failed. Either failure takes the window down before the
            // message.
            if (!window.open(caption.c_str()) || !v.compiled_load(stream)) {
                window.destroy(CLOSE_FINAL);
                String path_w;
                path_to_wide(line.document, path_w, 0);
                fatal_error_w(u"The document \"%s\" cannot be opened:  it is corrupt.", u16_of(path_w).c_str());
            }
        } else if (!window.open_source(caption.c_str(), content)) {
            return;
        }
        // on_create ran this exchange while the viewer had no document; it runs again now that one
        // is loaded.
        window.viewer.settings_exchange(true);
        window.menu_states_update();
    } else {
        if (!window.open(caption.c_str()))
            return;
        window.command_post(QDF_COMMAND_OPEN);
    }
    (void)string_messages_register();

    if (!line.test_mode && !blank(line.keyword)) {
        if (window.viewer.keyword_show(line.keyword, 0))
            window.viewer.contents_locate();
    }

    if (line.test_mode) {
        File file;
        String list;
        // test_file holds UTF-16, hence the cast and FILE_PATH_WIDE, which belong together.
        const int code = file.open(reinterpret_cast<const char*>(line.test_file.data_w()),
                                   FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_PATH_WIDE,
                                   FILE_ATTRIBUTE_NORMAL_VALUE | PF_ATTR_PLAIN_ONLY);
        const bool read = code == 0 && file.size64() <= k_keyword_list_max && file.read_all(list);
        String reason = code != 0 ? String::from_cstr(file_error_text(code)) : file_system_error_text();
        (void)file.close();
        if (!read) {
            String path;
            path_to_narrow(line.test_file, path, 0);
            const std::string text = "Failed to open \"" + std_of(path) + "\"\r\n" + std_of(reason);
            error_box(&window, nullptr, text.c_str(), nullptr);
        } else {
            // Pending messages are handled first; then the document is compiled if need be, since
            // the report searches its index.
            messages_pump();
            (void)window.viewer.ensure_compiled();
            const String report = help_keywords_report(window.viewer, list);
            // The list is deleted only where the framework's keyword test
            // writes it: in the user's temporary folder. A list named
            // anywhere else stays.
            const String temp = path_real_native_w(temp_folder_w());
            // Both paths go through the same resolution, so they are compared in one form. An
            // empty result on either side means that nothing is deleted.
            const String real = path_real_native_w(line.test_file);
            if (temp.length > 0 && real.length > 0 && path_native_within(real, temp))
                (void)file_remove_w(line.test_file.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
            message_box("Test Keywords", std_of(report).c_str(), MESSAGE_BOX_INFORMATION, &window, nullptr);
        }
        // Test mode closes the window itself and does not enter the message loop below.
        window.destroy(CLOSE_FINAL);
        return;
    }
    // Messages handled earlier may already have closed the window; without a handle there is no
    // loop to run.
    if (window.hwnd)
        (void)window.run();
}

} // namespace kx
