#include "platform/shell/pf_shell.h"

#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

std::atomic<uint32_t> launch_wait_ms{3000};

size_t units_of(const char16_t* s)
{
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

std::string native_of(const char16_t* s)
{
    const size_t n = units_of(s);
    std::string out(3 * n + 1, '\0');
    out.resize(pf_path_to_native(s, n, out.data(), out.size()));
    return out;
}

// The verb, ASCII case ignored.
bool verb_is(const char16_t* verb, const char* name)
{
    size_t i = 0;
    for (; verb[i] && name[i]; ++i) {
        char16_t c = verb[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char16_t>(c + 32);
        if (c != static_cast<unsigned char>(name[i]))
            return false;
    }
    return verb[i] == 0 && name[i] == 0;
}

// "scheme:" of two or more characters (one letter and ':' is a drive).
bool is_address(const std::string& s)
{
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return false;
    size_t i = 1;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':';
}

intptr_t fail(intptr_t result, uint32_t error)
{
    pf_last_error_set(error);
    return result;
}

// The parameters as a program receives them: blanks separate arguments,
// double quotes group, and two quotes inside a quoted section stand for
// one, as the program's own command lines are read.
std::vector<std::string> split_parameters(const std::string& text)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (true) {
        while (i < n && blank(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        for (; i < n && (quoted || !blank(text[i])); ++i) {
            if (text[i] != '"') {
                arg += text[i];
            } else if (quoted && i + 1 < n && text[i + 1] == '"') {
                arg += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// Starts argv and waits for it as long as launch_wait_ms allows: its exit
// status, or 0 when it is still running (then it counts as started), or -1
// when it could not be started (last error set).
int run(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pf_child* child = pf_child_start(argv.data(), cwd.empty() ? nullptr : cwd.c_str(), pf_child_priority::normal);
    if (!child)
        return -1;
    int status = 0;
    const int ended = pf_child_wait(child, launch_wait_ms.load(std::memory_order_relaxed), &status);
    pf_child_release(child);
    return ended == 1 ? status : 0;
}

std::string absolute_in(const std::string& path, const std::string& folder)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string base = folder;
    if (base.empty() || base[0] != '/') {
        char cwd[4096];
        if (pf_path_current_folder(cwd, sizeof cwd) == 0)
            return path;
        base = base.empty() ? std::string(cwd) : std::string(cwd) + "/" + base;
    }
    if (base.back() != '/')
        base += '/';
    return base + path;
}

// A file the system can start itself: executable by the user and an
// executable image or a script naming its interpreter. Drives of other
// systems (NTFS, SMB) mark every file executable; a document there still
// goes to its program, as Windows opens a document by its type.
bool is_program(const std::string& path, const struct stat& st)
{
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return false;
    char head[4] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return errno == EACCES; // execute-only: nothing but starting it is possible
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

bool parent_exists(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat st;
    return stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool pf_shell_plain_document(const char* path)
{
    if (!path || path[0] != '/')
        return false;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return false;
    const size_t n = std::strlen(path);
    constexpr size_t entry_length = sizeof ".desktop" - 1;
    if (n >= entry_length && strcasecmp(path + n - entry_length, ".desktop") == 0)
        return false;
    return access(path, R_OK) == 0;
}

uint32_t pf_shell_launch_wait_set(uint32_t ms) { return launch_wait_ms.exchange(ms); }

intptr_t pf_shell_execute_w(const char16_t* verb, const char16_t* file, const char16_t* parameters,
                            const char16_t* folder, int32_t show)
{
    (void)show;
    if (!file || !file[0])
        return fail(PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND);
    const char16_t* v = verb ? verb : u"";
    if (verb_is(v, "runas"))
        return fail(PF_SE_ERR_ACCESSDENIED, PF_ERROR_ELEVATION_REQUIRED);
    const bool open = v[0] == 0 || verb_is(v, "open") || verb_is(v, "edit");
    const bool explore = verb_is(v, "explore");
    if (!open && !explore)
        return fail(PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION);

    const std::string cwd = native_of(folder);
    std::string target = pf_utf8_string(file);
    if (!is_address(target)) {
        target = absolute_in(native_of(file), cwd);
        struct stat st;
        if (stat(target.c_str(), &st) != 0) {
            if (errno == EACCES)
                return fail(PF_SE_ERR_ACCESSDENIED, PF_ERROR_ACCESS_DENIED);
            return parent_exists(target) ? fail(PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND)
                                         : fail(PF_SE_ERR_PNF, PF_ERROR_PATH_NOT_FOUND);
        }
        const bool is_folder = S_ISDIR(st.st_mode);
        if (explore && !is_folder)
            return fail(PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION);
        if (access(target.c_str(), R_OK) != 0 && !(S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0))
            return fail(PF_SE_ERR_ACCESSDENIED, PF_ERROR_ACCESS_DENIED);
        if (!verb_is(v, "edit") && is_program(target, st)) {
            // A program: started itself, its parameters its arguments.
            std::vector<std::string> args{target};
            for (std::string& a : split_parameters(pf_utf8_string(parameters)))
                args.push_back(std::move(a));
            const int status = run(args, cwd);
            if (status < 0)
                return fail(PF_SE_ERR_NOASSOC, pf_last_error());
            pf_last_error_set(0);
            return PF_SE_SUCCESS;
        }
    } else if (explore) {
        return fail(PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION);
    }

    const int status = run({"xdg-open", target}, cwd);
    // xdg-open's exit statuses: 1 bad arguments, 2 no such file, 3 a tool it
    // needs is missing, 4 the opening failed.
    if (status == 2)
        return fail(PF_SE_ERR_FNF, PF_ERROR_FILE_NOT_FOUND);
    if (status != 0)
        return fail(PF_SE_ERR_NOASSOC, PF_ERROR_NO_ASSOCIATION);
    pf_last_error_set(0);
    return PF_SE_SUCCESS;
}

} // namespace kx
