#include "system/report/kx_crash.h"

#include "core/runtime/kx_memory.h"
#include "core/runtime/kx_product.h"
#include "core/threads/kx_thread.h"
#include "platform/runtime/pf_crash.h"
#include "platform/runtime/pf_fatal.h"
#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"
#include "system/text/kx_locale_info.h"

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <mutex>
#include <unwind.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kx {

namespace {

// --- Filter state ---

std::atomic<crash_handler_fn> g_handler{nullptr};
std::atomic<bool> g_in_filter{false};
std::atomic<bool> g_handler_guard{false};
// The one record the filter fills: none is built on a stack that may be
// exhausted.
CrashInfo g_info;

// A fault raised on purpose (raise_exception) and waiting for the filter.
struct RaisedFault {
    std::atomic<bool> pending{false};
    uint32_t code = 0;
    bool continuable = true;
    uint32_t argument_count = 0;
    uintptr_t arguments[2] = {};
};
RaisedFault g_raised;

// --- The report's unchanging texts, prepared when the handler is installed ---

char g_product_line[512];
char g_system_lines[2048]; // OS, IE, Office, Language, Locale
char g_folder[1024];
char g_last_path[1200];
long g_clock_ticks = 100;

// The report of the last crash_dialog. Windows reserves 15,000 bytes for
// it; the paths and the 16-digit addresses here need more.
constexpr size_t k_report_size = 64 * 1024;
char g_report[k_report_size + 1];

// --- Small helpers safe in a signal handler ---

size_t cstr_len(const char* s)
{
    size_t n = 0;
    while (s && s[n])
        ++n;
    return n;
}

void cstr_copy(char* dst, size_t size, const char* src)
{
    size_t i = 0;
    for (; src && src[i] && i + 1 < size; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

bool cstr_contains(const char* text, const char* needle)
{
    const size_t n = cstr_len(needle);
    for (const char* p = text; p && *p; ++p)
        if (std::strncmp(p, needle, n) == 0)
            return true;
    return false;
}

// elapsed_time_text and duration_text, formatted without the heap.
void elapsed_text(CrashWriter& out, int64_t seconds)
{
    const auto unit = [&out](int64_t n, const char* name, bool plural_s) {
        out.dec(n);
        out.ch(' ');
        out.text(name);
        if (plural_s && n != 1)
            out.ch('s');
    };
    if (seconds < 100) {
        out.dec(seconds);
        out.text(" seconds");
        return;
    }
    const int64_t m = seconds / 60;
    if (seconds < 3600) {
        unit(m, "minute", true);
        out.text(", ");
        unit(seconds - 60 * m, "second", true);
        return;
    }
    const int64_t h = m / 60;
    if (m < 1440) {
        unit(h, "hour", true);
        out.text(", ");
        unit(m - 60 * h, "minute", true);
        return;
    }
    const int64_t d = h / 24;
    unit(d, "day", true);
    out.text(", ");
    unit(h - 24 * d, "hour", true);
}

void duration(CrashWriter& out, int64_t ms)
{
    const auto unit = [&out](int64_t n, const char* name) {
        out.dec(n);
        out.ch(' ');
        out.text(name);
        if (n != 1)
            out.ch('s');
    };
    if (ms < 1000) {
        unit(ms, "millisecond");
        return;
    }
    if (ms < 100000) {
        const int64_t tenths = (ms + 50) / 100;
        out.dec(tenths / 10);
        out.ch('.');
        out.dec(tenths % 10);
        out.text(" seconds");
        return;
    }
    const int64_t s = ms / 1000;
    const int64_t m = s / 60;
    if (s < 3600) {
        unit(m, "minute");
        out.text(", ");
        out.dec(s - 60 * m);
        out.text(" seconds");
        return;
    }
    const int64_t h = m / 60;
    if (m < 1440) {
        unit(h, "hour");
        out.text(", ");
        out.dec(m - 60 * h);
        out.text(" minutes");
        return;
    }
    const int64_t d = h / 24;
    unit(d, "day");
    out.text(", ");
    out.dec(h - 24 * d);
    out.text(" hours");
}

// The "Process/kernel/user time" line from /proc/self/stat; false when the
// times cannot be read.
bool process_times_write(CrashWriter& out)
{
    char stat[1024];
    const int fd = pf_raw_open("/proc/self/stat");
    if (fd < 0)
        return false;
    const long n = pf_raw_read(fd, stat, sizeof stat - 1);
    pf_raw_close(fd);
    if (n <= 0)
        return false;
    stat[n] = 0;
    // The program's name may hold blanks: the fields are counted after its ')'.
    const char* p = std::strrchr(stat, ')');
    if (!p)
        return false;
    uint64_t field[24] = {};
    int index = 2; // the state is field 3
    for (++p; *p && index < 23;) {
        while (*p == ' ')
            ++p;
        ++index;
        uint64_t v = 0;
        while (*p && *p != ' ') {
            if (*p >= '0' && *p <= '9')
                v = v * 10 + static_cast<uint64_t>(*p - '0');
            ++p;
        }
        field[index] = v;
    }
    if (index < 22)
        return false;
    const int64_t boot = pf_raw_boot_seconds();
    if (boot < 0)
        return false;
    const int64_t ticks = g_clock_ticks > 0 ? g_clock_ticks : 100;
    const int64_t started = static_cast<int64_t>(field[22]) / ticks;
    const int64_t user_ms = static_cast<int64_t>(field[14]) * 1000 / ticks;
    const int64_t kernel_ms = static_cast<int64_t>(field[15]) * 1000 / ticks;
    out.text("Process/kernel/user time: ");
    elapsed_text(out, boot - started > 0 ? boot - started : 0);
    out.text(" / ");
    duration(out, kernel_ms);
    out.text(" / ");
    duration(out, user_ms);
    out.text("\r\n");
    return true;
}

// --- Registers ---

void registers_write(const CrashInfo* info, CrashWriter& out)
{
    const auto& r = info->context.reg;
#if defined(__x86_64__)
    out.text("\r\nCPU Registers:\r\nFlags: ");
    out.hex(r[PF_REG_FLAGS], 16);
    static const struct {
        const char* label;
        int index;
    } k_rows[] = {
        {"\r\n  RAX: ", PF_REG_RAX}, {"\r\n  RBX: ", PF_REG_RBX}, {"\r\n  RCX: ", PF_REG_RCX},
        {"\r\n  RDX: ", PF_REG_RDX}, {"\r\n  RDI: ", PF_REG_RDI}, {"\r\n  RSI: ", PF_REG_RSI},
        {"\r\n  RIP: ", PF_REG_RIP}, {"\r\n  RBP: ", PF_REG_RBP}, {"\r\n  RSP: ", PF_REG_RSP},
        {"\r\n   R8: ", PF_REG_R8},  {"\r\n   R9: ", PF_REG_R9},  {"\r\n  R10: ", PF_REG_R10},
        {"\r\n  R11: ", PF_REG_R11}, {"\r\n  R12: ", PF_REG_R12}, {"\r\n  R13: ", PF_REG_R13},
        {"\r\n  R14: ", PF_REG_R14}, {"\r\n  R15: ", PF_REG_R15},
    };
    for (const auto& row : k_rows) {
        out.text(row.label);
        out.hex(r[row.index], 16);
    }
    static const struct {
        const char* label;
        int index;
    } k_segments[] = {{"\r\n   CS: ", PF_REG_CS}, {"\r\n   FS: ", PF_REG_FS}, {"\r\n   GS: ", PF_REG_GS}};
    for (const auto& row : k_segments) {
        out.text(row.label);
        out.hex(r[row.index], 4);
    }
#elif defined(__aarch64__)
    out.text("\r\nCPU Registers:\r\nPSTATE: ");
    out.hex(r[PF_REG_PSTATE], 16);
    for (int i = 0; i < 31; ++i) {
        out.text(i < 10 ? "\r\n   X" : "\r\n  X");
        out.dec(i);
        out.text(": ");
        out.hex(r[i], 16);
    }
    out.text("\r\n   SP: ");
    out.hex(r[PF_REG_SP], 16);
    out.text("\r\n   PC: ");
    out.hex(r[PF_REG_PC], 16);
#else
    out.text("\r\nCPU Registers:");
    (void)r;
#endif
}

// --- The module list, read without the heap ---

struct RawModule {
    uintptr_t base;
    uintptr_t end; // one past the last byte
    const char* path;
};

constexpr int k_max_modules = 512;
char g_maps_chunk[16 * 1024];

uintptr_t parse_hex(const char*& p)
{
    uintptr_t v = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<uintptr_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + static_cast<uintptr_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<uintptr_t>(c - 'A' + 10);
        else
            return v;
    }
}

const char* base_name(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/')
            name = p + 1;
    return name;
}

// Reads /proc/self/maps into modules: one entry per mapped file, from its
// lowest to its highest mapped address, sorted by base. The count.
int module_list_raw(RawModule* modules, int capacity, char* paths, size_t paths_size)
{
    const int fd = pf_raw_open("/proc/self/maps");
    if (fd < 0)
        return 0;
    int count = 0;
    size_t paths_used = 0;
    char line[1200];
    size_t line_length = 0;
    const auto take_line = [&]() {
        line[line_length] = 0;
        const char* p = line;
        const uintptr_t start = parse_hex(p);
        if (*p != '-')
            return;
        ++p;
        const uintptr_t end = parse_hex(p);
        // Skip the permissions, offset, device and inode fields.
        for (int field = 0; field < 4; ++field) {
            while (*p == ' ')
                ++p;
            while (*p && *p != ' ')
                ++p;
        }
        while (*p == ' ')
            ++p;
        if (*p != '/')
            return; // no file: the heap, stacks, anonymous memory
        for (int i = 0; i < count; ++i)
            if (std::strcmp(modules[i].path, p) == 0) {
                if (start < modules[i].base)
                    modules[i].base = start;
                if (end > modules[i].end)
                    modules[i].end = end;
                return;
            }
        const size_t n = cstr_len(p);
        if (count == capacity || paths_used + n + 1 > paths_size)
            return;
        std::memcpy(paths + paths_used, p, n + 1);
        modules[count++] = RawModule{start, end, paths + paths_used};
        paths_used += n + 1;
    };
    for (;;) {
        const long got = pf_raw_read(fd, g_maps_chunk, sizeof g_maps_chunk);
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i) {
            const char c = g_maps_chunk[i];
            if (c == '\n') {
                take_line();
                line_length = 0;
            } else if (line_length + 1 < sizeof line) {
                line[line_length++] = c;
            }
        }
    }
    if (line_length > 0)
        take_line();
    pf_raw_close(fd);
    // Insertion sort: the list is nearly sorted already.
    for (int i = 1; i < count; ++i) {
        const RawModule m = modules[i];
        int j = i - 1;
        for (; j >= 0 && modules[j].base > m.base; --j)
            modules[j + 1] = modules[j];
        modules[j + 1] = m;
    }
    return count;
}

const RawModule* module_holding(const RawModule* modules, int count, uintptr_t address)
{
    for (int i = 0; i < count; ++i)
        if (address >= modules[i].base && address < modules[i].end)
            return &modules[i];
    return nullptr;
}

// --- Symbols, read from the module's file without the heap ---

// The name of the function that holds pc in the module mapped at base,
// from the file's symbol table (else its dynamic symbols); false when the
// file has none that holds it. At most 2,000 characters.
bool symbol_find(const RawModule& module, uintptr_t pc, char* name, size_t size)
{
    const int fd = pf_raw_open(module.path);
    if (fd < 0)
        return false;
    bool found = false;
    ElfW(Ehdr) eh;
    if (pf_raw_read_at(fd, &eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
        eh.e_shentsize == sizeof(ElfW(Shdr)) && eh.e_phentsize == sizeof(ElfW(Phdr))) {
        // The file's address of pc: the first loaded segment lies at the
        // lowest mapped address.
        uint64_t first_load = UINT64_MAX;
        for (int i = 0; i < eh.e_phnum; ++i) {
            ElfW(Phdr) ph;
            if (!pf_raw_read_at(fd, &ph, sizeof ph, eh.e_phoff + static_cast<uint64_t>(i) * sizeof ph))
                break;
            if (ph.p_type == PT_LOAD) {
                first_load = ph.p_vaddr & ~static_cast<uint64_t>(0xFFF);
                break;
            }
        }
        ElfW(Shdr) table{};
        ElfW(Shdr) strings{};
        bool have = false;
        for (const uint32_t wanted : {static_cast<uint32_t>(SHT_SYMTAB), static_cast<uint32_t>(SHT_DYNSYM)}) {
            for (int i = 0; i < eh.e_shnum && !have; ++i) {
                ElfW(Shdr) sh;
                if (!pf_raw_read_at(fd, &sh, sizeof sh, eh.e_shoff + static_cast<uint64_t>(i) * sizeof sh))
                    break;
                if (sh.sh_type == wanted && sh.sh_entsize == sizeof(ElfW(Sym)) && sh.sh_link < eh.e_shnum &&
                    pf_raw_read_at(fd, &strings, sizeof strings, eh.e_shoff + sh.sh_link * sizeof sh)) {
                    table = sh;
                    have = true;
                }
            }
            if (have)
                break;
        }
        if (have && first_load != UINT64_MAX) {
            const uint64_t address = pc - module.base + first_load;
            static ElfW(Sym) chunk[256];
            const uint64_t count = table.sh_size / sizeof(ElfW(Sym));
            uint64_t name_offset = 0;
            for (uint64_t at = 0; at < count && !found;) {
                const uint64_t n = count - at < 256 ? count - at : 256;
                if (!pf_raw_read_at(fd, chunk, n * sizeof(ElfW(Sym)), table.sh_offset + at * sizeof(ElfW(Sym))))
                    break;
                for (uint64_t i = 0; i < n; ++i) {
                    const ElfW(Sym)& sym = chunk[i];
                    if (ELF64_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_value != 0 && address >= sym.st_value &&
                        address < sym.st_value + (sym.st_size ? sym.st_size : 1)) {
                        name_offset = sym.st_name;
                        found = true;
                        break;
                    }
                }
                at += n;
            }
            if (found) {
                // The name ends at its zero, at the string table's end or at
                // the limit; it is read in blocks, not byte by byte.
                size_t limit = size - 1 < 2000 ? size - 1 : 2000;
                const uint64_t in_table = name_offset < strings.sh_size ? strings.sh_size - name_offset : 0;
                if (in_table < limit)
                    limit = static_cast<size_t>(in_table);
                size_t got = 0;
                while (got < limit) {
                    const size_t block = limit - got < 256 ? limit - got : 256;
                    if (!pf_raw_read_at(fd, name + got, block, strings.sh_offset + name_offset + got))
                        break;
                    if (const void* zero = std::memchr(name + got, 0, block)) {
                        got = static_cast<size_t>(static_cast<const char*>(zero) - name);
                        break;
                    }
                    got += block;
                }
                name[got] = 0;
                found = got > 0;
            }
        }
    }
    pf_raw_close(fd);
    return found;
}

// --- The call stack ---

struct StackWalk {
    CrashWriter* out;
    const CrashContext* context;
    const RawModule* modules;
    int module_count;
    bool started;
    bool by_pc; // a signal's context: start at the faulting instruction
    uint64_t threshold; // else at the first frame whose stack lies above this address
    bool return_address; // the frame's pc is a return address
    int frames;
};

void frame_write(StackWalk& walk, uintptr_t frame, uintptr_t pc)
{
    CrashWriter& out = *walk.out;
    out.hex(frame, 16);
    out.ch(' ');
    out.hex(pc, 16);
    out.ch(' ');
    if (const RawModule* m = module_holding(walk.modules, walk.module_count, pc)) {
        for (const char* p = base_name(m->path); *p; ++p)
            out.ch(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
        // A return address lies just past its call: the call's own byte
        // names the function (and not the next one).
        static char symbol[2001];
        if (symbol_find(*m, walk.return_address ? pc - 1 : pc, symbol, sizeof symbol)) {
            out.ch(' ');
            out.text(symbol);
        }
    }
    out.text("\r\n");
    ++walk.frames;
}

_Unwind_Reason_Code frame_visit(_Unwind_Context* context, void* data)
{
    StackWalk& walk = *static_cast<StackWalk*>(data);
    int before = 0;
    const uintptr_t pc = _Unwind_GetIPInfo(context, &before);
    // Here the unwinder gives the frame's stack pointer at its call (the
    // callee's canonical frame address): the report's frame column.
    const uintptr_t cfa = _Unwind_GetCFA(context);
    if (!walk.started) {
        // A fault starts at its instruction; a fatal report at the
        // reporter's function (its instruction pointer is that function's
        // address), else at the first frame above its frame pointer.
        const uint64_t start = walk.context->reg[CrashContext::PC];
        if (walk.by_pc)
            walk.started = pc == start;
        else
            walk.started = reinterpret_cast<uintptr_t>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(
                               before ? pc : pc - 1))) == start ||
                           cfa > walk.threshold;
        if (!walk.started)
            return _URC_NO_REASON;
    }
    if (pc == 0 || walk.frames >= 100)
        return _URC_END_OF_STACK;
    walk.return_address = before == 0;
    frame_write(walk, cfa, pc);
    return _URC_NO_REASON;
}

} // namespace

// --- CrashWriter ---

void CrashWriter::text(const char* s) { text(s, cstr_len(s)); }

void CrashWriter::text(const char* s, size_t n)
{
    for (size_t i = 0; i < n && m_length < m_capacity; ++i)
        m_data[m_length++] = s[i];
}

void CrashWriter::ch(char c)
{
    if (m_length < m_capacity)
        m_data[m_length++] = c;
}

void CrashWriter::hex(uint64_t v, int digits)
{
    char buf[16];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    }
    text(buf, static_cast<size_t>(digits));
}

void CrashWriter::dec(int64_t v)
{
    char buf[24];
    int i = sizeof buf;
    const bool negative = v < 0;
    uint64_t u = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        buf[--i] = '-';
    text(buf + i, sizeof buf - static_cast<size_t>(i));
}

// --- Exception names ---

namespace {

struct ExceptionRow {
    uint32_t code;
    const char* name;
};

const ExceptionRow k_exception_names[] = {
    {0xC0000005u, "Illegal memory access."},
    {0xC000008Cu, "Array element is out of bounds."},
    {0x80000003u, "Breakpoint encountered."},
    {0x80000002u, "Misaligned memory access."},
    {0xC000008Du, "One of the operands in a floating-point operation is denormal (too small to represent)."},
    {0xC000008Eu, "Floating-point division by zero."},
    {0xC000008Fu, "Floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090u, "Invalid floating point operation."},
    {0xC0000091u, "The exponent of a floating-point operation is greater than the magnitude allowed by the corresponding type."},
    {0xC0000092u, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093u, "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding type."},
    {0xC000001Du, "Invalid instruction executed."},
    {0xC0000006u, "Failed to load page into physical memory."},
    {0xC0000094u, "Integer divide by zero."},
    {0xC0000095u, "Integer overflow."},
    {0xC0000026u, "An exception handler returned an invalid disposition."},
    {0xC0000025u, "Cannot continue after a noncontinuable exception occurred."},
    {0xC0000096u, "Attempt to execute a privileged instruction."},
    {0x80000004u, "Single step."},
    {0xC00000FDu, "Stack overflow."},
    {0xC000013Au, "Ctrl+C pressed."},
    {0x80000001u, "Memory Allocated as PAGE_GUARD by VirtualAlloc() was accessed."},
    {0xC0000017u, "Called by HeapAlloc() if you specify HEAP_GENERATE_EXCEPTIONS and there is no memory or heap corruption."},
    {0xC015000Fu, "The activation context being deactivated is not the most recently activated one."},
    // The code of a throw expression: passed on by the filter, never shown.
    {0xE06D7363u, "Microsoft C++ Exception."},
    {0xFFFFFFFFu, nullptr},
};

const char* signal_name(int sig)
{
    switch (sig) {
    case PF_SIGNAL_SEGV: return "SIGSEGV";
    case PF_SIGNAL_BUS: return "SIGBUS";
    case PF_SIGNAL_FPE: return "SIGFPE";
    case PF_SIGNAL_ILL: return "SIGILL";
    case PF_SIGNAL_ABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Windows' code for a fault.
uint32_t code_of(const PfFault& f)
{
    switch (f.signal) {
    case PF_SIGNAL_SEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case PF_SIGNAL_BUS:
        return f.reason == PF_FAULT_MISALIGNED ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case PF_SIGNAL_FPE:
        switch (f.reason) {
        case PF_FAULT_INT_DIVIDE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case PF_FAULT_INT_OVERFLOW: return EXCEPTION_INT_OVERFLOW;
        case PF_FAULT_FLT_DIVIDE: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case PF_FAULT_FLT_OVERFLOW: return EXCEPTION_FLT_OVERFLOW;
        case PF_FAULT_FLT_UNDERFLOW: return EXCEPTION_FLT_UNDERFLOW;
        case PF_FAULT_FLT_INEXACT: return EXCEPTION_FLT_INEXACT_RESULT;
        case PF_FAULT_FLT_SUBSCRIPT: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    case PF_SIGNAL_ILL:
        return f.reason == PF_FAULT_PRIVILEGED ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case PF_SIGNAL_ABRT:
        return EXCEPTION_FATAL_APP_EXIT;
    default:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

bool is_stack_overflow(uintptr_t accessed, uint64_t sp)
{
    // The faulting access lies in the page or so below the stack pointer
    // (a push, a call, a probe) or in the frame just made above it: a
    // frame's first write into the guard may be to a local array high in
    // the frame, hundreds of bytes above the pointer (more with the
    // sanitizers' red zones). Stack memory above the pointer is mapped, so
    // an access there faults only where the frame reaches past the stack's
    // end.
    return accessed != 0 && accessed <= sp + 65536 && accessed + 65536 >= sp;
}

} // namespace

const char* exception_name(uint32_t code)
{
    for (const ExceptionRow* row = k_exception_names; row->code != 0xFFFFFFFFu; ++row)
        if (row->code == code)
            return row->name;
    return nullptr;
}

// --- Installing and filtering ---

bool crash_signal_stack_install() { return pf_signal_stack_install(); }

void crash_handler_install(crash_handler_fn handler)
{
    if (handler) {
        crash_report_prepare();
        // The unwinder is loaded and its tables looked up once now, so that
        // the walk inside the signal handler neither loads nor allocates.
        _Unwind_Backtrace([](_Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
    }
    g_handler.store(handler);
    // The filter stays in place with a null handler: it passes every fault
    // on, and a silent thread's fault still ends quietly.
    pf_fault_handler_set(crash_filter);
}

bool crash_in_progress() { return g_in_filter.load(); }

int crash_filter(const PfFault& fault, int* exit_code)
{
    const bool previous = g_in_filter.exchange(true);
    const int answer = crash_filter_run(&fault);
    g_in_filter.store(previous);
    if (answer != 1)
        return PF_FAULT_DEFAULT;
    // Ended quietly: the low byte of the code is what a Linux parent sees of
    // Windows' exit status. A stack overflow ends the same way (0xFD): a
    // status of 0 would tell the parent, a script or a test runner among
    // them, that the crashed program succeeded.
    *exit_code = static_cast<int>(g_info.code & 0xFF);
    return PF_FAULT_EXIT;
}

int crash_filter_run(const PfFault* fault)
{
    if (!fault)
        return 0;
    CrashContext context;
    for (int i = 0; i < CrashContext::COUNT; ++i)
        context.reg[i] = fault->reg[i];
    uint32_t code = code_of(*fault);
    bool continuable = true;
    uint32_t argument_count = 0;
    uintptr_t arguments[2] = {};
    const bool raised = fault->sent && fault->sender == pf_raw_process_id() && g_raised.pending.exchange(false);
    if (raised) {
        code = g_raised.code;
        continuable = g_raised.continuable;
        argument_count = g_raised.argument_count;
        arguments[0] = g_raised.arguments[0];
        arguments[1] = g_raised.arguments[1];
    } else if (code == EXCEPTION_ACCESS_VIOLATION) {
        argument_count = 2;
        arguments[0] = fault->write ? 1 : 0;
        arguments[1] = fault->accessed;
        if (is_stack_overflow(arguments[1], context.reg[CrashContext::SP]))
            code = EXCEPTION_STACK_OVERFLOW;
    }
    switch (code) {
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_CPP_THROW:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
        return 0;
    default:
        break;
    }
    // The filter runs on its own signal stack, so a stack overflow needs no
    // more room than any other fault.
    if (thread_is_silent()) {
        g_info.code = code;
        return 1;
    }
    const crash_handler_fn handler = g_handler.load();
    if (!handler || g_handler_guard.exchange(true))
        return 0;
    g_info = CrashInfo{};
    g_info.code = code;
    g_info.address = static_cast<uintptr_t>(context.reg[CrashContext::PC]);
    g_info.continuable = continuable;
    g_info.signal = fault->signal;
    g_info.write = false;
    g_info.accessed_address = 0;
    if (code == EXCEPTION_ACCESS_VIOLATION && argument_count >= 1) {
        g_info.write = arguments[0] != 0;
        if (argument_count > 1)
            g_info.accessed_address = arguments[1];
    }
    g_info.context = context;
    const int answer = handler(&g_info);
    g_handler_guard.store(false);
    // After a stack overflow the process ends whatever the handler said.
    return code == EXCEPTION_STACK_OVERFLOW ? 1 : answer;
}

void raise_exception(uint32_t code, bool continuable, uint32_t argument_count, const uintptr_t* arguments)
{
    g_raised.code = code;
    g_raised.continuable = continuable;
    g_raised.argument_count = argument_count;
    for (uint32_t i = 0; i < 2; ++i)
        g_raised.arguments[i] = arguments && i < argument_count ? arguments[i] : 0;
    g_raised.pending.store(true);
    // The filter either ends the process or passes the fault on to the
    // signal's default action, which ends it too: this does not come back.
    pf_signal_raise(PF_SIGNAL_SEGV);
}

bool float_exception_trap_set(uint32_t code, bool enable)
{
    int flag = 0;
    switch (code) {
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: flag = FE_DIVBYZERO; break;
    case EXCEPTION_FLT_INEXACT_RESULT: flag = FE_INEXACT; break;
    case EXCEPTION_FLT_INVALID_OPERATION: flag = FE_INVALID; break;
    case EXCEPTION_FLT_OVERFLOW: flag = FE_OVERFLOW; break;
    case EXCEPTION_FLT_UNDERFLOW: flag = FE_UNDERFLOW; break;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
#if defined(__x86_64__)
    {
        // The denormal-operand trap has no name in <fenv.h>: bit 1 (flag)
        // and bit 8 (mask) of MXCSR.
        unsigned csr = _mm_getcsr() & ~0x3Fu;
        csr = enable ? (csr & ~0x100u) : (csr | 0x100u);
        _mm_setcsr(csr);
        return true;
    }
#else
        return false;
#endif
    default:
        return false;
    }
    feclearexcept(FE_ALL_EXCEPT);
    return (enable ? feenableexcept(flag) : fedisableexcept(flag)) != -1;
}

// --- The report ---

void crash_report_prepare()
{
    g_clock_ticks = pf_clock_ticks();
    {
        String line;
        line.format("%s %s %s", product_info.product_name ? product_info.product_name : "",
                    product_info.version_text ? product_info.version_text : "",
                    product_info.edition_name ? product_info.edition_name : "");
        cstr_copy(g_product_line, sizeof g_product_line, line.data ? line.data : "");
    }
    {
        String lines;
        const String os = os_version_text();
        const String ie = ie_version();
        lines.format("OS: %s\r\nIE: %s\r\n", os.data ? os.data : "", ie.data ? ie.data : "");
        String release;
        const String word = word_version(&release);
        if (word.length > 0)
            lines.append_format("Office: %s (%s)\r\n", word.data, release.data ? release.data : "");
        const String language = locale_language_name();
        lines.append_format("Language: %s\r\nLocale: 0x%X  Codepage: %d\r\n", language.data ? language.data : "",
                            static_cast<unsigned>(LOCALE_ID_EN_US), locale_ansi_codepage(LOCALE_ID_USER_DEFAULT));
        cstr_copy(g_system_lines, sizeof g_system_lines, lines.data ? lines.data : "");
    }
    if (!g_folder[0]) {
        // The state folder (XDG), then the program's name and the reports'.
        char folder[sizeof g_folder] = {};
        const char* state = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        const char* product = product_info.product_name && product_info.product_name[0] ? product_info.product_name
                                                                                         : "korvex";
        if (state && state[0] == '/')
            std::snprintf(folder, sizeof folder, "%s/%s/crash-reports", state, product);
        else if (home && home[0] == '/')
            std::snprintf(folder, sizeof folder, "%s/.local/state/%s/crash-reports", home, product);
        if (folder[0])
            crash_report_folder_set(folder);
    }
}

void crash_report_folder_set(const char* folder)
{
    cstr_copy(g_folder, sizeof g_folder, folder);
    // Made with its parents, readable by the user alone.
    char path[sizeof g_folder];
    cstr_copy(path, sizeof path, folder);
    for (char* p = path + 1; *p; ++p)
        if (*p == '/') {
            *p = 0;
            pf_raw_mkdir(path);
            *p = '/';
        }
    pf_raw_mkdir(path);
}

const char* crash_report_folder() { return g_folder; }

const char* crash_report_last_path() { return g_last_path; }

bool crash_report_save(const char* text, size_t length)
{
    if (!g_folder[0])
        return false;
    char path[sizeof g_last_path];
    CrashWriter name(path, sizeof path - 1);
    name.text(g_folder);
    name.text("/crash-");
    name.dec(pf_raw_unix_seconds());
    name.ch('-');
    name.dec(pf_raw_process_id());
    name.text(".txt");
    path[name.length()] = 0;
    g_last_path[0] = 0;
    const int fd = pf_raw_create(path);
    if (fd < 0)
        return false;
    // A write that falls short (a full disk) leaves a cut report: saved, but
    // not whole, which the caller must hear.
    const bool whole = pf_raw_write(fd, text, length);
    const bool ok = pf_raw_sync(fd) && whole;
    pf_raw_close(fd);
    cstr_copy(g_last_path, sizeof g_last_path, path);
    return ok;
}

const char* crash_report_last() { return g_report; }

// --- Module lists outside a signal handler ---

bool module_list_maps(Vector<ProcessModule>& list)
{
    static std::mutex lock;
    std::lock_guard hold(lock);
    static RawModule modules[k_max_modules];
    static char paths[64 * 1024];
    const int count = module_list_raw(modules, k_max_modules, paths, sizeof paths);
    for (int i = 0; i < count; ++i) {
        ProcessModule& m = *list.add(static_cast<const ProcessModule*>(nullptr));
        m.path.set(modules[i].path, static_cast<int>(cstr_len(modules[i].path)));
        const char* name = base_name(modules[i].path);
        m.name.set(name, static_cast<int>(cstr_len(name)));
        m.base = modules[i].base;
        m.size = modules[i].end - modules[i].base;
    }
    return list.count > 0;
}

bool module_list_loader(Vector<ProcessModule>& list)
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& out = *static_cast<Vector<ProcessModule>*>(data);
            uintptr_t low = UINTPTR_MAX;
            uintptr_t high = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD)
                    continue;
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                low = start < low ? start : low;
                high = start + ph.p_memsz > high ? start + ph.p_memsz : high;
            }
            // The program itself has an empty name here: its path is the
            // link /proc/self/exe points to.
            char exe[1024];
            const char* path = info->dlpi_name;
            if (!path || !path[0]) {
                pf_raw_readlink("/proc/self/exe", exe, sizeof exe);
                path = exe;
            }
            if (high <= low || path[0] != '/')
                return 0;
            ProcessModule& m = *out.add(static_cast<const ProcessModule*>(nullptr));
            m.path.set(path, static_cast<int>(cstr_len(path)));
            const char* name = base_name(path);
            m.name.set(name, static_cast<int>(cstr_len(name)));
            m.base = low;
            m.size = high - low;
            return 0;
        },
        &list);
    return list.count > 0;
}

void module_list_sort(Vector<ProcessModule>& list)
{
    // The comparison receives the addresses of two element pointers.
    list.sort([](const void* a, const void* b) {
        const uintptr_t x = (*static_cast<const ProcessModule* const*>(a))->base;
        const uintptr_t y = (*static_cast<const ProcessModule* const*>(b))->base;
        return x < y ? -1 : x > y ? 1 : 0;
    });
}

bool module_list_get(Vector<ProcessModule>& list)
{
    try {
        if (module_list_maps(list))
            return true;
        return module_list_loader(list);
    } catch (...) {
        return list.count > 0;
    }
}

void stack_walk_write(const CrashContext& context, CrashWriter& out)
{
    static RawModule modules[k_max_modules];
    static char paths[64 * 1024];
    StackWalk walk{&out, &context, modules, module_list_raw(modules, k_max_modules, paths, sizeof paths), false,
                   false, context.reg[CrashContext::FP], false, 0};
    // A fault's context holds every register; a fatal report's only the
    // three of the reporter, and its walk starts at the first frame above
    // the reporter's frame pointer.
    bool fault = false;
    for (int i = 0; i < CrashContext::COUNT; ++i)
        if (i != CrashContext::PC && i != CrashContext::SP && i != CrashContext::FP && context.reg[i] != 0)
            fault = true;
    const uint64_t pc = context.reg[CrashContext::PC];
#if defined(__x86_64__)
    // A call through a null pointer: the walk cannot start at address 0, so
    // the caller's line comes from the return address at the stack pointer.
    const uint64_t sp = context.reg[CrashContext::SP];
    if (fault && pc == 0 && sp != 0) {
        walk.return_address = true;
        frame_write(walk, static_cast<uintptr_t>(sp), *reinterpret_cast<const uintptr_t*>(sp));
        return;
    }
#endif
    if (fault ? pc == 0 : context.reg[CrashContext::FP] == 0)
        return; // nothing to start from
    walk.by_pc = fault;
    _Unwind_Backtrace(frame_visit, &walk);
    if (fault && !walk.started) {
        // The faulting instruction was not among the frames (a frame
        // without unwind tables): start above the fault's stack pointer.
        walk.by_pc = false;
        walk.threshold = context.reg[CrashContext::SP];
        _Unwind_Backtrace(frame_visit, &walk);
    }
}

void crash_report_write(const CrashInfo* info, CrashWriter& out)
{
    static RawModule modules[k_max_modules];
    static char paths[64 * 1024];
    const int count = module_list_raw(modules, k_max_modules, paths, sizeof paths);
    const bool fatal = info->code == CRASH_FATAL_REPORT;
    if (fatal) {
        out.text("Fatal error: ");
        out.text(info->message ? info->message : "");
        out.text("\r\n");
    } else {
        out.text("Exception: ");
        out.text(exception_name(info->code));
        out.text("\r\n");
    }
    out.text("\r\nProduct: ");
    out.text(g_product_line);
    out.text("\r\n");
    if (!fatal) {
        out.text("Exception code: ");
        out.hex(info->code, 8);
        out.text("\r\nAddress: ");
        out.hex(info->address, 16);
        out.text("\r\n");
        for (int i = 0; i < count; ++i)
            if (info->address >= modules[i].base && info->address < modules[i].end) {
                out.text("Module: ");
                out.text(base_name(modules[i].path));
                out.text("\r\n");
            }
        if (info->code == EXCEPTION_ACCESS_VIOLATION) {
            out.text("Read/write: ");
            out.text(info->write ? "write" : "read");
            out.text("\r\nMemory address: ");
            out.hex(info->accessed_address, 16);
            out.text("\r\n");
        }
        if (info->signal) {
            out.text("Signal: ");
            out.text(signal_name(info->signal));
            out.text(" (");
            out.dec(info->signal);
            out.text(")\r\n");
        }
    }
    out.text("Thread ID: ");
    out.dec(pf_raw_thread_id());
    out.text("  Main Thread: ");
    out.dec(main_thread_id());
    out.text("\r\n");
    process_times_write(out);
    out.text(g_system_lines);
    if (low_memory_releasing_get() && !(fatal && cstr_contains(info->message, "Out Of Memory")))
        out.text("A previous out-of-memory condition occurred.\r\n");
    if (!fatal)
        registers_write(info, out);
    if (count > 0) {
        out.text("\r\n\r\nModules:\r\n");
        for (int i = 0; i < count; ++i) {
            out.hex(modules[i].base, 16);
            out.ch(' ');
            out.hex(modules[i].end - 1, 16);
            out.ch(' ');
            out.text(modules[i].path);
            out.text("\r\n");
        }
    }
    out.text("\r\nCall Stack:\r\n");
    stack_walk_write(info->context, out);
}

void crash_report_text(const CrashInfo* info, String& out)
{
    static char buffer[k_report_size];
    CrashWriter writer(buffer, sizeof buffer);
    crash_report_write(info, writer);
    out.set(writer.data(), static_cast<int>(writer.length()));
}

namespace {

// The reporter's program and option, set outside the handler.
char g_reporter_program[4096];
char g_reporter_option[64];
std::atomic<int> g_reporter_status{-1};

// Starts the reporter over the saved report and waits for it; a reporter
// that could not start or show it leaves the report for the next start.
void reporter_run()
{
    g_reporter_status.store(-1);
    if (!g_reporter_program[0] || !g_last_path[0])
        return;
    char* argv[] = {g_reporter_program, g_reporter_option, g_last_path, nullptr};
    const int status = pf_raw_spawn_wait(g_reporter_program, argv);
    g_reporter_status.store(status);
    if (status != 0) {
        static const char k_left[] = "The crash report will be offered at the next start.\n";
        pf_raw_write(PF_RAW_STDERR, k_left, sizeof k_left - 1);
    }
}

} // namespace

void crash_reporter_set(const char* program, const char* option)
{
    cstr_copy(g_reporter_option, sizeof g_reporter_option, option ? option : "");
    cstr_copy(g_reporter_program, sizeof g_reporter_program, program ? program : "");
}

int crash_reporter_status() { return g_reporter_status.load(); }

int crash_dialog(CrashInfo* info)
{
    if (!running_flag_get())
        return 0;
    CrashWriter writer(g_report, k_report_size);
    crash_report_write(info, writer);
    g_report[writer.length()] = 0;
    // The report stays on this machine; the dialog that offers to send it
    // reads the saved file.
    if (crash_report_save(g_report, writer.length())) {
        static const char k_saved[] = "Crash report saved: ";
        pf_raw_write(PF_RAW_STDERR, k_saved, sizeof k_saved - 1);
        pf_raw_write(PF_RAW_STDERR, g_last_path, cstr_len(g_last_path));
        pf_raw_write(PF_RAW_STDERR, "\n", 1);
        reporter_run();
        return 1;
    }
    // Not saved whole: said so, with the file that holds the cut report (or
    // the folder it was to go into), and the report itself goes to
    // standard error, so that it is not lost with the file.
    static const char k_cut[] = "Crash report could not be saved whole: ";
    pf_raw_write(PF_RAW_STDERR, k_cut, sizeof k_cut - 1);
    const char* where = g_last_path[0] ? g_last_path : g_folder;
    pf_raw_write(PF_RAW_STDERR, where, cstr_len(where));
    pf_raw_write(PF_RAW_STDERR, "\n", 1);
    pf_raw_write(PF_RAW_STDERR, g_report, writer.length());
    pf_raw_write(PF_RAW_STDERR, "\n", 1);
    return 1;
}

} // namespace kx
