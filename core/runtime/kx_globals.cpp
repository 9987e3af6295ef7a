#include "core/runtime/kx_globals.h"

#include "core/text/kx_char.h"
#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_odbc.h"

#include <mutex>

namespace kx {

// Where every global object of the program gets its start value.
//
// Here and now (the foundation):
// - main thread id: the process's initial thread, which builds the globals
//   and runs main (main_thread_id, core/threads/kx_thread.cpp); nothing to record.
// - silent threads and their lock: constant-initialised, the set made at
//   the first insertion (core/threads/kx_thread.cpp).
// - default_date_pattern "m/d/y", default_datetime_pattern
//   "m/d/y h:ii:ssap": constants (core/time/kx_date_text.cpp).
// - the out-of-memory handler and advice text, the character functions:
//   globals_init. Plain malloc never calls the handler (platform/runtime/pf_alloc).
// - the releaser registry, 63 chains: built on first use and never
//   destroyed (core/runtime/kx_memory.cpp), so releasers built or destroyed by other
//   globals always find it.
// - product_info: constant-initialised empty (core/runtime/kx_product.cpp); the
//   program copies its own record in before globals_init.
// - kernel32, psapi and ntdll entry points (below), the ODBC driver manager
//   with its environment and error text (core/runtime/kx_odbc.cpp): globals_init.
// - skin_library: constant-initialised, empty (core/runtime/kx_dynamic_library.cpp).
// - the embedded resource tables: each registers itself before main (the
//   generated code of cmake/embed_resources.cmake), in any order.
//
// With the code that owns them, when it is built:
// - the sound thread (system/sound/kx_sound_thread.h's sound_thread): an object
//   of the sound player's class, not started; the framework's sound code
//   installs it and starts it on first use. Null until that class exists.
// - the fatal-error message boxes as the fatal report's handlers: the
//   window system's font cache object installs them, with the user32,
//   dwmapi and shcore entry points (EnumDisplayMonitors, GetMonitorInfoA,
//   BlockInput, MessageBoxTimeoutW, SetCurrentProcessExplicitAppUserModelID;
//   DwmFlush, DwmIsCompositionEnabled, DwmGetWindowAttribute,
//   DwmSetWindowAttribute; GetDpiForMonitor) and its releaser of unused
//   fonts (10,000 ms). Until then the program's floor installs the boxes.
// - the window system's 316 global Icons, empty; at start-up these get a
//   resource (id, kind): 503, 504 kind 1 (mail-server locator); 2200-2212,
//   2216-2219, 2221, 2222, 2224, 2234, 2237-2240, 2242-2246 kind 1 (HTML
//   editor and source tools); 2225-2231 kind 1 (main window, HTML editor);
//   2241, 2247-2252 kind 2 (HTML editor, validator, link checker);
//   3300-3304 kind 1 (compose window and others); 2851-2853 kind 2
//   (attachment viewer). The icon handles of group icons 3305 (the program)
//   and 2850 (the attachment viewer, released at exit).
// - the image library's start (FreeImage_Initialise(true), only the
//   built-in formats; FreeImage_DeInitialise at exit): the drawing code.
// - the skin's 88 default colour elements, their 88 surfaces and the
//   releaser of the skin's renditions; the GDI-object caches (eight hash
//   tables) with their releaser; the measuring device context; the printing
//   object; the message windows' font (empty face, 10.0 points, style 0,
//   character set 1): the drawing code.
// - empty DynamicLibrary objects for MAPI, SSPI, the registry code's
//   library, the shell folders and international domain names; skin.dll's
//   three ordinal entry points: each with the code that loads it.
// - File and GlobFile objects, the two lists of files to delete at exit
//   (8-bit and UTF-16 paths): the files layer and the system services.
// - the crash handler's container and the crash dialog's two texts; the
//   framework's user and shared folders, the globals.ini and settings.ini
//   paths and the list of framework settings; the four elevated-relaunch
//   texts: the system services.
// - the OLE drag-and-drop state, the dialog kit's object, the search option
//   sets of the edit box, the table control and the folder search, the
//   keystroke-name list, the list box's context-menu text: the window
//   system, the dialog kit and the controls.
// - locks of the DNS resolver (four), the DKIM signer, the DomainKeys signer
//   and verifier, the socket layer, the SMTP client and the TLS layer (set-up
//   and clean-up); the socket layer's texts and lists, the TLS sessions,
//   the DNS server table, the external-address cache, the SNMP library
//   holder ("inetmib1.dll"): the network layer.
// - the mass-mail engine's shared state and its lock: the mass-mail engine.
// - the Unicode-punctuation-to-ASCII table, the HTML source tools'
//   container, the three entity tables (317 chains each, by code, by second
//   code, by name): the HTML toolkit.
// - the single-instance mutex and the client's second named mutex (not
//   created until the client's start-up), the open compose windows, the
//   client's global state, its two shared pictures, the code page,
//   signature and custom field lists, the compose and send-preview lists,
//   the folder viewers' lists, the releasers of the compose window's and the
//   spam filter's caches, brushes and GDI handles, the three workers: the
//   mail client.
// - the document model's four hash tables: the QDF documents.

constinit MoveFileExWFn MoveFileExW = nullptr;
constinit SetThreadExecutionStateFn SetThreadExecutionState = nullptr;
constinit GetModuleFileNameExWFn GetModuleFileNameExW = nullptr;
constinit WineGetVersionFn wine_get_version = nullptr;

namespace {

// Kept loaded for the run; each unloads its library at exit.
constinit DynamicLibrary psapi_library;
constinit DynamicLibrary ntdll_library;

constexpr uint32_t k_optional = 1;

const ProcEntry k_kernel32_entries[] = {
    {"MoveFileExW", &MoveFileExW, k_optional},
    {"SetThreadExecutionState", &SetThreadExecutionState, k_optional},
    {"GetModuleFileNameExW", &GetModuleFileNameExW, k_optional},
    {nullptr, nullptr, 0},
};

const ProcEntry k_psapi_entries[] = {
    {"GetModuleFileNameExW", &GetModuleFileNameExW, k_optional},
    {nullptr, nullptr, 0},
};

const ProcEntry k_ntdll_entries[] = {
    {"wine_get_version", &wine_get_version, k_optional},
    {nullptr, nullptr, 0},
};

void system_entry_points_bind()
{
    proc_table_bind(kernel32_module(), k_kernel32_entries);
    if (!GetModuleFileNameExW && psapi_library.load("psapi.dll", library_from_system_folder))
        psapi_library.bind_table(k_psapi_entries);
    if (ntdll_library.load("ntdll.dll", library_from_system_folder))
        ntdll_library.bind_table(k_ntdll_entries);
}

} // namespace

void globals_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // First, so that every later allocation is covered.
        out_of_memory_handler_install();
        char_hooks_bind();
        system_entry_points_bind();
        odbc_bind();
    });
}

} // namespace kx
