// The diagnostics report and its developer tools, and the fault test.

#include "dialogs/kx_diagnostics_report.h"

#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/runtime/kx_memory.h"
#include "core/threads/kx_thread.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_image.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "files/archive/kx_archive.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "net/kx_tls.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/runtime/pf_memory.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"
#include "system/gdi/kx_screen.h"
#include "system/os/kx_os_version.h"
#include "system/process/kx_command_line.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_crash.h"
#include "system/time/kx_duration.h"
#include "window/kx_diagnostics_hook.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace kx {

namespace {

// A null pointer or a length of zero or less gives an empty string. Otherwise exactly length bytes
// are copied as they stand, so no terminating zero is needed and no encoding is converted.
std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Builds UTF-8 one 16-bit unit at a time, with one, two or three bytes by the unit's size. For
// example U+00E9 takes the middle branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
std::string utf8_of_wide(const String& w)
{
    // A UTF-16 text here is a path or a command line.
    std::string out;
    // String::length counts bytes here, also for UTF-16 text, so the number of units is half of
    // it.
    for (int i = 0; i < w.length / 2; ++i) {
        const char16_t c = w.data_w()[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The attribute lets the compiler check the arguments against the format (second parameter,
// arguments from the third). It stands on a separate declaration because GCC refuses it in this
// place on a definition.
void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* format, ...)
{
    // One call appends at most 2047 characters; vsnprintf cuts a longer text off and still ends it
    // with a zero.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

// Writes a number with commas between groups of three digits, counted from the right end.
std::string grouped(int64_t v)
{
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
    std::string out;
    for (int i = 0; i < n; ++i) {
        // n - i is the number of characters still to come. For 1234567 (n = 7) it is 6 at i = 1
        // and 3 at i = 4, which gives 1,234,567. The test for '-' matters for a value such as
        // -123456, where i = 1 would otherwise put a comma straight after the sign.
        if (i > 0 && (n - i) % 3 == 0 && digits[i - 1] != '-')
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string duration(int64_t ms)
{
    String s;
    duration_text(s, ms);
    return text_of(s);
}

// The kernel's release as three numbers.
void release_numbers(const String& layer, int& major, int& minor, int& build)
{
    // All three start at 0 because sscanf stores only the parts it can read. Text before the first
    // digit is skipped: "Linux 5.15" gives 5, 15 and 0, and a text with no digit leaves 0, 0, 0.
    major = minor = build = 0;
    const std::string t = text_of(layer);
    const size_t at = t.find_first_of("0123456789");
    if (at != std::string::npos)
        (void)std::sscanf(t.c_str() + at, "%d.%d.%d", &major, &minor, &build);
}

// The standard window sizes in units, as a window with that request would
// be placed: width F x n, height U x m.
void unit_sizes(WindowBase& window, int32_t out[5][2])
{
    // Pairs of width and height in text units, in the same order as the size names in
    // diagnostics_standard_sizes, which prints both side by side.
    static const double units[5][2] = {{70, 15}, {85, 19}, {104, 24}, {135, 31}, {167, 38}};
    for (int i = 0; i < 5; ++i) {
        PlacementRequest request;
        request.init();
        request.text_units_set(units[i][0], units[i][1]);
        Rect r;
        request.compute(&r, &window);
        // The right and bottom edges belong to the rectangle, hence the + 1.
        out[i][0] = r.right - r.left + 1;
        out[i][1] = r.bottom - r.top + 1;
    }
}

// The entries of the fault test, in order.
const char* const k_faults[FAULT_TEST_COUNT] = {
    "Access violation/read",
    "Access violation/write",
    "Divide by zero/integer",
    "Divide by zero/float",
    "Fatal error",
    "Privileged instruction",
    "Stack overflow",
    "Out of memory (malloc)",
    "Out of memory (new)",
    "Out of memory (exhaustion_raise)",
    "Call null",
    "Bad delete",
    "Direct call of the exception handler",
};

// Windows' code for a corrupted heap: what a block freed twice raises.
constexpr uint32_t k_heap_corruption = 0xC0000374u;

// Recurses until the stack runs out. The function must not be inlined and each frame must really
// use its 512 bytes, which the volatile array ensures.
__attribute__((noinline)) int overflow(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    // Gives the recursion an end in the source. That many frames of at least 512 bytes would take
    // over 512 GiB, so an ordinary stack is used up long before.
    if (depth > (1 << 30))
        return 0;
    // The addition after the call keeps this from being a tail call, which an optimiser could turn
    // into a loop that uses no stack.
    return overflow(depth + 1) + pad[0];
}

// A fault that the crash handler reports from a record made here: the
// current frame, stack and instruction addresses.
[[noreturn]] void report_directly(const char* message)
{
    // Static, so the record does not depend on this frame; it keeps its old contents between calls
    // and is therefore cleared first.
    static CrashInfo info;
    info = CrashInfo{};
    info.code = CRASH_FATAL_REPORT;
    info.message = message;
    // Only the address of this local is used: it lies in the current frame and serves as the stack
    // pointer value.
    volatile char here = 0;
    info.context.reg[CrashContext::FP] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    info.context.reg[CrashContext::SP] = reinterpret_cast<uintptr_t>(&here);
    // The address recorded is the start of this function, not the exact instruction being run.
    info.context.reg[CrashContext::PC] = reinterpret_cast<uintptr_t>(&report_directly);
    (void)crash_dialog(&info);
    // The function is declared not to return, so the process must end here when the crash dialog
    // comes back.
    std::exit(1);
}

// A speller check of every word of the text: the misspelt ones.
std::vector<std::string> misspelt_words(const std::string& text)
{
    std::vector<std::string> out;
    // Passed in as the offset to search from and read back as the offset of the word found; the
    // return value is the word's length in bytes.
    int position = 0;
    // The cap ends the loop after 10000 words even if the speller keeps reporting some.
    for (int guard = 0; guard < 10000; ++guard) {
        const int n = speller_find_misspelling(text.c_str(), int(text.size()), &position);
        if (n <= 0)
            break;
        out.push_back(text.substr(size_t(position), size_t(n)));
        // Steps past the word just recorded; without this the next search would start at the same
        // word again.
        position += n;
    }
    return out;
}

// Checks the title and the tip of each control in the window and gathers the misspelt words under
// a heading for the control. Nothing is shown when no speller is loaded and loading one fails.
void spell_check_balloons(WindowBase& window)
{
    if (!speller_available() && !speller_load())
        return;
    std::string result;
    for (Control* c = window.control_first(); c; c = window.control_next(c)) {
        // The heading is the settings key, or the control's name when the key is empty; when both
        // are empty, the checked text itself is used below.
        const std::string label = text_of(c->settings_key_get()).empty() ? text_of(c->name_get())
                                                                          : text_of(c->settings_key_get());
        for (const String* help : {&c->title_get(), &c->tip_text()}) {
            const std::string t = text_of(*help);
            // A UTF-16 text is not checked.
            if (t.empty() || (t.size() >= 2 && uint8_t(t[0]) == 0xFF && uint8_t(t[1]) == 0xFE))
                continue;
            const std::vector<std::string> words = misspelt_words(t);
            if (words.empty())
                continue;
            // Each block begins with an empty line to set it off from the one before; the first
            // block's is stripped after the loop.
            result += "\r\n" + (label.empty() ? t : label) + "\r\n";
            for (const std::string& w : words)
                result += ">" + w + "\r\n";
        }
    }
    const size_t start = result.find_first_not_of(" \r\n\t");
    result = start == std::string::npos ? std::string() : result.substr(start);
    // Nothing misspelt: the text window shows nothing for an empty text.
    (void)text_window_show(&window, "Spell Check Balloon Help", result.c_str(), message_stock_icon("Information"), 0);
}

// The configured skin and the framework settings as they stood before the
// screenshot tool ran, put back afterwards whatever the tool changed. The
// copy of the settings is a private file of the user's temporary folder
// (created exclusively, mode 0600: it holds the stored form of every
// setting, the encrypted ones still encrypted), deleted at the end.
class ScreenshotsSettingsKept {
public:
    // Records the state in the order it can be lost: skin name and version first, then the
    // settings copy. The two had flags keep "key absent" apart from "key present but empty", so
    // that the destructor can delete a key that did not exist before.
    ScreenshotsSettingsKept()
    {
        had_skin = globals_ini_read_string(k_config_editor, "SkinName", skin);
        String version;
        had_version = globals_ini_read_string(k_config_editor, "SkinVersion", version);
        skin_version = skin_version_get();
        copy = temp_file_name_ext("ini");
        // False when there is no temporary name or the write failed; the destructor then falls
        // back to loading the skin by name.
        saved = copy.length > 0 && framework_settings_write_all(copy);
    }
    // Restores in a fixed order: the settings copy, then the skin name and version, then removal
    // of the copy. The name and version come after the load so that whatever it leaves in
    // globals.ini is corrected last.
    ~ScreenshotsSettingsKept()
    {
        // The settings and the look as they were: every value read back
        // and stored again in settings.ini (the load's flag 0x10000), the
        // elements saved there and the change broadcast. The copy is the
        // user's own file, so every setting it holds applies, not only a
        // skin's.
        if (saved)
            (void)skin_file_load(copy.data, SKIN_LOAD_APPLY | SKIN_LOAD_OWN_SETTINGS);
        // The configured skin again: its name and version as globals.ini
        // held them. Without the copy the skin itself is loaded again.
        String now;
        // Read after the copy is loaded, so the comparison below sees the name as that load left
        // it and writes only when it differs.
        const bool has_now = globals_ini_read_string(k_config_editor, "SkinName", now);
        if (!saved && had_skin && trimmed_text(skin).size() > 0)
            (void)skin_load(skin);
        // Three outcomes: a name that was there and has changed is written back, a name that was
        // not there but is now is deleted, and otherwise the key is left alone.
        if (had_skin && !(has_now && now.equals(skin)))
            skin_name_set(skin);
        else if (!had_skin && has_now)
            (void)ini_delete_key(k_config_editor, "SkinName", globals_ini_path().data);
        if (had_version && skin_version_get() != skin_version)
            skin_version_set(skin_version);
        else if (!had_version)
            (void)ini_delete_key(k_config_editor, "SkinVersion", globals_ini_path().data);
        if (copy.length > 0) {
            ini_flush(nullptr);
            (void)file_remove(copy.data, 0);
            // The INI writer's lock file beside it.
            String lock = copy;
            // The lock file's name is the whole file name with the suffix added, so "a.ini" has
            // "a.ini.lock".
            lock.append_cstr(".lock");
            if (path_exists(lock.data))
                (void)file_remove(lock.data, 0);
        }
    }
    // A copied object would run the restore and delete the temporary file a second time.
    ScreenshotsSettingsKept(const ScreenshotsSettingsKept&) = delete;
    ScreenshotsSettingsKept& operator=(const ScreenshotsSettingsKept&) = delete;

private:
    static constexpr const char* k_config_editor = "ConfigEditor";
    static std::string trimmed_text(const String& s)
    {
        // Strips leading blanks only, which is enough for its one use: telling whether a skin name
        // holds anything but blanks.
        std::string t = text_of(s);
        const size_t a = t.find_first_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : t.substr(a);
    }
    // The SkinName value as read, meaningful only while had_skin is true.
    String skin;
    bool had_skin = false;
    bool had_version = false;
    int skin_version = 0;
    // Path of the settings copy; empty when no temporary name could be made, and then nothing is
    // removed.
    String copy;
    bool saved = false;
};

// Takes the screenshots with the window out of its maximized state, then puts its position back.
// The window may be destroyed during any of these steps, so its reference is tested before the
// window is used again.
void screenshots_run(WindowBase& window)
{
    // Declared first so that it is destroyed last: the settings are restored on every return
    // below, also when the window has gone.
    const ScreenshotsSettingsKept kept;
    String position;
    // Read before the window leaves its maximized state, so the text describes the window as it
    // was found.
    window.position_text_get(&position);
    const WindowRef self(&window);
    if (window.is_maximized())
        (void)window.maximized_set(false, 0);
    if (!self.alive())
        return;
    window.screenshots_take();
    if (!self.alive())
        return;
    messages_pump_no_input();
    if (!self.alive())
        return;
    window.screenshots_after();
    if (self.alive() && position.length > 0)
        (void)window.position_text_apply(text_of(position).c_str());
}

} // namespace

// Lists five sizes, each as a share of the w x h area and then as the size computed from text
// units. Fractions are cut off: for 1920x1080 the first share, 0.333, gives 639x359.
String diagnostics_standard_sizes(int32_t w, int32_t h, const int32_t units[5][2])
{
    static const char* const names[5] = {"CW_TINY/WCW_TINY", "CW_SMALL/WCW_SMALL", "CW_MEDIUM/WCW_MEDIUM",
                                         "CW_LARGE/WCW_LARGE", "CW_HUGE/WCW_HUGE"};
    static const double shares[5] = {0.333, 0.41, 0.5, 0.65, 0.8};
    std::string out;
    for (int i = 0; i < 5; ++i)
        line(out, "%s: %dx%d/%dx%d\r\n", names[i], int(double(w) * shares[i]), int(double(h) * shares[i]),
             units[i][0], units[i][1]);
    return String::from_cstr(out.c_str());
}

// Builds the report as lines ended by CR LF, in blocks for the program, the screen and the system.
// The window's own lines come last, appended to the finished text.
String diagnostics_report_text(WindowBase& window)
{
    std::string out;
    line(out, "App built: %s %s\r\n", __DATE__, __TIME__);
    const String app = app_file_path();
    line(out, "App location: %s\r\n", text_of(app).c_str());
    int64_t size = file_size(text_of(app).c_str());
    // A negative size counts as 0, and the next test caps large ones: 3,000,000,000 bytes would be
    // reported as 2,147,483,647.
    if (size < 0)
        size = 0;
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    line(out, "App size: %s (%s)\r\n", text_of(String::from_byte_size(size)).c_str(), grouped(size).c_str());
    line(out, "App arguments: %s\r\n", utf8_of_wide(command_line_arguments_w()).c_str());
    const int process_level = process_priority_get();
    const int thread_level = thread_priority_get();
    line(out, "Process priority: %d %s\r\n", process_level, thread_priority_name(process_level));
    line(out, "Thread priority: %d %s\r\n", thread_level, thread_priority_name(thread_level));
    ProcessTimes times;
    // The start date and the two processor times are left out altogether when the times cannot be
    // read.
    if (process_times(times)) {
        String started;
        times.creation.format(started, nullptr);
        line(out, "Start date: %s\r\n", text_of(started).c_str());
        line(out, "Kernel time: %s\r\n", duration(times.kernel_ms).c_str());
        line(out, "User time: %s\r\n", duration(times.user_ms).c_str());
    }
    line(out, "Startup time: %s\r\n", duration(startup_time_get()).c_str());
    if (Control* focus = window.focused_control_get()) {
        // Only the low 32 bits of the control's address are printed, so the field stays eight
        // digits wide on a 64-bit system.
        line(out, "Focus control: %08X %s\r\n", unsigned(reinterpret_cast<uintptr_t>(focus) & 0xFFFFFFFFu),
             text_of(focus->settings_key_get()).c_str());
        String own;
        focus->diagnostics_lines_add(own);
        out += text_of(own);
    }
    out += "\r\n";
    line(out, "Screen DPI: %d,%d\r\n", screen_dpi_x(), screen_dpi_y());
    PfPoint mouse{0, 0};
    (void)pf_get_cursor_pos(&mouse);
    line(out, "mouse_position_get: %d,%d\r\n", int(mouse.x), int(mouse.y));
    line(out, "kxs_window_border_thickness_sizable_get: %d\r\n", kxs_window_border_thickness_sizable_get());
    line(out, "kxs_window_border_thickness_static_get: %d\r\n", kxs_window_border_thickness_static_get());
    line(out, "sysmet_border_sizable_x/y: %d,%d\r\n", pf_get_system_metrics(PF_SM_CXSIZEFRAME),
         pf_get_system_metrics(PF_SM_CXSIZEFRAME + 1));
    line(out, "sysmet_border_static_x/y: %d,%d\r\n", pf_get_system_metrics(7), pf_get_system_metrics(8));
    // The edges are inclusive, so an area from 0 to 1919 is 1920 wide once the + 1 below is
    // applied.
    const Rect area = window.monitor_work_area_get();
    int32_t units[5][2];
    unit_sizes(window, units);
    out += text_of(diagnostics_standard_sizes(area.right - area.left + 1, area.bottom - area.top + 1, units));
    out += "\r\n";
    const OsVersionInfo& os = os_version_info();
    int major = 0, minor = 0, build = 0;
    release_numbers(os.layer, major, minor, build);
    line(out, "OS: %s (%u) (%d.%d.%d)\r\n", text_of(os.layer).c_str(), unsigned(os_version_bit()), major, minor,
         build);
    // A fixed text, like the Shell32 and SDK values below: none of these is asked of the system.
    line(out, "OS dir: %s\r\n", "/");
    line(out, "Temp dir: %s\r\n", text_of(temp_folder()).c_str());
    line(out, "Working dir: %s\r\n", text_of(current_folder()).c_str());
    line(out, "Shell32.dll: %d.%d.%d\r\n", 0, 0, 0);
    line(out, "SDK OS: %d.%d\r\n", 6, 1);
    line(out, "SDK IE: %d.%d\r\n", 8, 0);
#if defined(__clang__)
    // Major times 100 plus minor, so 12.2 reads 1202. Clang is tested first because it commonly
    // defines __GNUC__ as well.
    line(out, "Compiler: %d\r\n", __clang_major__ * 100 + __clang_minor__);
#else
    line(out, "Compiler: %d\r\n", __GNUC__ * 100 + __GNUC_MINOR__);
#endif
    line(out, "Zlib version: %s\r\n", zlib_version_text());
    line(out, "FreeImage version: %s\r\n", text_of(image_library_version()).c_str());
    out += "\r\n" + text_of(openssl_version_text());
    String report = String::from_cstr(out.c_str());
    window.diagnostics_lines_add(report);
    return report;
}

// Asks for a width and height in a small form and applies them. Returns true only when the
// rectangle was set; a form that fails to build, any button but Proceed, a closed window or an
// unusable number gives false.
bool window_resize_ask(WindowBase& window)
{
    DialogWindow d;
    int32_t at = 0;
    String error;
    if (!d.description_parse("'Enter the new size of the window:';text { text='Width:'; right; widthgroup=1 };edit { "
                             "samerow; focus };text { text='Height:'; right; widthgroup=1 };edit { samerow "
                             "};divider;button { text='Proceed'; default; icon=-1 };button { text='Cancel'; samerow; "
                             "icon=-3 };",
                             &at, &error))
        return false;
    const WindowRef self(&window);
    if (!d.create(&window, "Resize Window"))
        return false;
    d.show();
    const int32_t r = prompt_window_loop(d);
    // Proceed is the seventh control of the form.
    if (r != 7 || !self.alive())
        return false;
    // Results are indexed from 0 in the order of the description, so 2 and 4 are the two edit
    // fields. The value returned by the loop counts from 1 instead, which is why Proceed, at index
    // 6, is 7 there.
    const int width = std::atoi(text_of(d.form.result_get(2)).c_str());
    const int height = std::atoi(text_of(d.form.result_get(4)).c_str());
    // atoi gives 0 for a text that does not start with a number, so empty and non-numeric fields
    // are refused here too.
    if (width <= 0 || height <= 0)
        return false;
    // The maximized state is dropped before the rectangle is read, so the new size is worked out
    // from the normal one.
    if (window.is_maximized())
        (void)window.maximized_set(false, 0);
    if (!self.alive())
        return false;
    Rect rect = window.rect_get();
    rect.set_size_centered(Size(width, height));
    window.rect_set(rect);
    return true;
}

namespace {

// Null until a greeting is set; both the button's enabled state and the tool itself test it.
DiagnosticsGreeting g_greeting = nullptr;

} // namespace

// Hands back the former greeting so that a caller can restore it later.
DiagnosticsGreeting diagnostics_greeting_set(DiagnosticsGreeting greeting)
{
    const DiagnosticsGreeting previous = g_greeting;
    g_greeting = greeting;
    return previous;
}

// Runs one tool on the window; the number is the button result passed on by
// diagnostics_report_run, and an unknown number does nothing.
void diagnostics_tool_run(WindowBase& window, int32_t tool)
{
    switch (tool) {
    case DIAGNOSTICS_HELP_TEST:
        window.help_keywords_test();
        break;
    case DIAGNOSTICS_GREETING:
        if (g_greeting)
            g_greeting(&window);
        break;
    case DIAGNOSTICS_RAISE:
        fault_test_run(&window);
        break;
    case DIAGNOSTICS_SPELL_CHECK:
        spell_check_balloons(window);
        break;
    case DIAGNOSTICS_RESIZE:
        (void)window_resize_ask(window);
        break;
    case DIAGNOSTICS_COMPACT:
        (void)low_memory_release();
        pf_memory_compact();
        break;
    case DIAGNOSTICS_RESET_DIALOGS: {
        window_positions_forget();
        // The reset may destroy the window, so its placement is applied again only if it still
        // exists.
        const WindowRef self(&window);
        window.dialogs_reset();
        if (self.alive())
            window.placement_apply(&window.placement, &window);
        break;
    }
    case DIAGNOSTICS_SCREENSHOTS:
        screenshots_run(window);
        break;
    case DIAGNOSTICS_KILL_FOCUS:
        window.focus_clear(true);
        break;
    default:
        break;
    }
}

void diagnostics_report_run(WindowBase& window)
{
    // Built before the box opens, so the mouse position and the focused control are those of the
    // moment the report was asked for.
    const String report = diagnostics_report_text(window);
    TextMessageWindow box;
    (void)box.ok_button_add();
    // The order is binding: the button's result is used directly as the tool number, so these
    // names must follow the DIAGNOSTICS_ constants, with the OK button added before them.
    static const char* const tools[] = {"Test Help File",   "Show Korvex Greeting", "Raise Exception",
                                        "Spell check balloon help", "Resize window", "Compact heap",
                                        "Reset dialogs",    "Take screenshots",      "Kill focus"};
    for (const char* t : tools) {
        ButtonControl* b = box.button_add(t, nullptr, nullptr, nullptr);
        // The greeting is the interface library's, when it is there.
        if (t == tools[1])
            b->enabled_set(g_greeting != nullptr);
    }
    box.detail_set(text_of(report).c_str());
    const WindowRef self(&window);
    const int r = box.run(&window, "Korvex Debug Window", "Debug Info", 0x617010);
    // OK and closing the box fall outside the range and run nothing. The window is tested because
    // it may have gone while the box was open.
    if (r >= DIAGNOSTICS_HELP_TEST && r <= DIAGNOSTICS_KILL_FOCUS && self.alive())
        diagnostics_tool_run(window, r);
}

// An index outside the table gives an empty string rather than null, so the result can be used as
// text directly.
const char* fault_test_name(int32_t choice)
{
    return choice >= 0 && choice < FAULT_TEST_COUNT ? k_faults[choice] : "";
}

// Raises the failure with the given index in k_faults, so the cases must keep that table's order.
// A case that comes back, or an index outside the table, ends in the report at the bottom.
void fault_raise(int32_t choice)
{
    switch (choice) {
    case 0: {
        // The two arguments follow the Windows convention for an access violation: the first is 0
        // for a read and 1 for a write, the second is the address, here 1.
        const uintptr_t args[2] = {0, 1};
        raise_exception(EXCEPTION_ACCESS_VIOLATION, true, 2, args);
        break;
    }
    case 1: {
        const uintptr_t args[2] = {1, 1};
        raise_exception(EXCEPTION_ACCESS_VIOLATION, true, 2, args);
        break;
    }
    case 2:
        raise_exception(EXCEPTION_INT_DIVIDE_BY_ZERO, true, 0, nullptr);
        break;
    case 3:
        (void)float_exception_trap_set(EXCEPTION_FLT_DIVIDE_BY_ZERO, true);
        // The trap for this exception is switched on first, then the exception is raised
        // explicitly; no division is carried out.
        raise_exception(EXCEPTION_FLT_DIVIDE_BY_ZERO, true, 0, nullptr);
        break;
    case 4:
        // No break is needed, as report_directly does not return.
        report_directly("Fatal error generated by user");
    case 5:
        raise_exception(EXCEPTION_PRIV_INSTRUCTION, true, 0, nullptr);
        break;
    case 6:
        (void)overflow(0);
        break;
    case 7: {
        // A system that grants the allocation (Linux promises memory it
        // may not have) gets the report the refusal would have given.
        void* p = mem_realloc(nullptr, 0x7FFFFFFF);
        std::free(p);
        out_of_memory_raise(0x7FFFFFFF);
    }
    case 8: {
        // This form of new does not return null: a refusal leaves through its own failure path,
        // and only a granted block reaches the lines below.
        char* p = new char[0x7FFFFFFC];
        delete[] p;
        out_of_memory_raise(0x7FFFFFFC);
    }
    case 9:
        out_of_memory_raise(1234567);
    case 10: {
        // Volatile makes the compiler read the pointer at run time, so it cannot see the null and
        // remove or replace the call.
        void (*volatile target)() = nullptr;
        target();
        break;
    }
    case 11:
        // Freeing a block twice is undefined; Windows' heap raises this.
        raise_exception(k_heap_corruption, false, 0, nullptr);
        break;
    case 12:
        report_directly(nullptr);
    default:
        break;
    }
    // Every choice ends above; whatever returned ends here.
    report_directly("The chosen failure did not end the program.");
}

// Lets the user pick a failure and raises it. Cancelling, or an index outside the table, returns
// without raising anything.
void fault_test_run(WindowBase* parent)
{
    ListChoiceWindow list;
    list.icon_set(message_stock_icon("Death"));
    list.size_request_set(85, 24);
    for (const char* name : k_faults)
        list.entry_add(name);
    int32_t index = -1;
    if (!list.choose(parent, "Raise Exception", "Choose the exception to raise.", index, 0xF000000) || index < 0 ||
        index >= FAULT_TEST_COUNT)
        return;
    messages_pump_no_input();
    // The list was filled in table order, so the chosen index goes to fault_raise unchanged.
    fault_raise(index);
}

// The hook that was set before is dropped, not kept for uninstalling.
void diagnostics_report_install() { (void)diagnostics_hook_set(diagnostics_report_run); }

void diagnostics_report_uninstall()
{
    // Setting the hook is how the current one is learnt, so it is cleared first. If it turns out
    // to belong to someone else it is put back, and uninstalling then changes nothing.
    const DiagnosticsHook current = diagnostics_hook_set(nullptr);
    if (current != diagnostics_report_run)
        (void)diagnostics_hook_set(current);
}

} // namespace kx
