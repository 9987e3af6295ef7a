/*
 * Holds a target and an icon path in memory and writes them as a freedesktop desktop entry. The
 * setters keep the UTF-16 text as given; conversion, checks and escaping wait until save. The
 * target has to be set before save, while the icon is optional. Both interfaces belong to one
 * object, so a caller can set the path through one and save through the other.
 */
#include "platform/shell/pf_shell_link.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_path.h"
#include "platform/runtime/pf_error.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

std::string native_of(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    std::string out(3 * n + 1, '\0');
    out.resize(pf_path_to_native(s, n, out.data(), out.size()));
    return out;
}

// A line break in a name or path would end its line in the entry and start another key. The
// unsigned char matters: bytes from 0x80 up, as in UTF-8 text, must not count as below 0x20.
bool has_control(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A value of type string or localestring: backslashes doubled (the format's
// escape character); control characters never reach here.
std::string escaped_value(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// One argument of an Exec line. An argument holding a reserved character
// goes in double quotes, inside which '"', '`', '$' and '\' take a
// backslash; '%' is doubled everywhere (it starts a field code).
std::string exec_argument(const std::string& arg)
{
    static constexpr char k_reserved[] = " \t\"'\\><~|&;$*?#()`";
    // An empty argument is quoted as well, or it would vanish from the line. "/opt/a b" comes out
    // in quotes, and "/opt/50%" as /opt/50%% without them.
    const bool quote = arg.empty() || arg.find_first_of(k_reserved) != std::string::npos;
    std::string out;
    if (quote)
        out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

bool is_icon_file(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last '/' belongs to a folder: "/a.d/icon" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return ext == "png" || ext == "svg" || ext == "xpm";
}

class ShellLink final : public PfObject<PfShellLinkW>, public PfPersistFile {
public:
    ShellLink() = default;

    // Both bases declare these three calls. Forwarding them to PfObject gives the two interfaces
    // one reference count and one query.
    uint32_t query(const PfGuid& iid, void** out) override { return PfObject::query(iid, out); }
    uint32_t add_ref() override { return PfObject::add_ref(); }
    uint32_t release() override { return PfObject::release(); }

    uint32_t set_path(const char16_t* path) override
    {
        if (!path)
            return PF_E_INVALIDARG;
        path_.assign(path);
        return PF_S_OK;
    }

    uint32_t set_icon_location(const char16_t* path, int32_t index) override
    {
        // A desktop entry's icon is a whole file: the index has no place.
        (void)index;
        // Null clears the icon, and save then writes no Icon line.
        icon_.assign(path ? path : u"");
        return PF_S_OK;
    }

    uint32_t get_path(char16_t* buf, int32_t size) override
    {
        if (!buf || size <= 0)
            return PF_E_INVALIDARG;
        // A path that is too long is cut, not refused: with size 5 the caller gets 4 units and a
        // zero.
        const size_t n = std::min(path_.size(), static_cast<size_t>(size - 1));
        std::memcpy(buf, path_.data(), n * sizeof(char16_t));
        buf[n] = 0;
        return path_.empty() ? PF_S_FALSE : PF_S_OK;
    }

    uint32_t save(const char16_t* file, bool remember) override
    {
        (void)remember;
        if (!file || !file[0] || path_.empty())
            return PF_E_INVALIDARG;
        const std::string link = native_of(file);
        const std::string target = native_of(path_.c_str());
        // Without a '/' find_last_of answers npos, and npos + 1 wraps to 0, so the whole text is
        // the name.
        std::string name = link.substr(link.find_last_of('/') + 1);
        const size_t dot = name.find_last_of('.');
        // Only the last extension goes: "My App.desktop" is shown as "My App". A dot in first
        // place is kept, as cutting there would leave no name.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        if (name.empty() || has_control(name) || has_control(target))
            return PF_E_INVALIDARG;

        std::string entry = "[Desktop Entry]\nType=Application\n";
        entry += "Name=" + escaped_value(name) + "\n";
        // The order matters, since a reader undoes the value's escapes first and the argument's
        // quoting second. One backslash in the target becomes two in exec_argument and four in the
        // file.
        entry += "Exec=" + escaped_value(exec_argument(target)) + "\n";
        if (!icon_.empty()) {
            const std::string icon = native_of(icon_.c_str());
            // An unsuitable icon is dropped without failing the save; the link works without one.
            if (is_icon_file(icon) && !has_control(icon))
                entry += "Icon=" + escaped_value(icon) + "\n";
        }
        if (!pf_replace_with(link.c_str(), entry.data(), entry.size()))
            return PF_E_FAIL;
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        if (iid == PF_IID_ISHELLLINKW)
            return static_cast<PfShellLinkW*>(this);
        if (iid == PF_IID_IPERSISTFILE)
            return static_cast<PfPersistFile*>(this);
        return nullptr;
    }

private:
    std::u16string path_;
    std::u16string icon_;
};

uint32_t make_shell_link(const PfGuid& iid, void** out)
{
    auto* link = new ShellLink();
    const uint32_t hr = link->query(iid, out);
    // Leaves the caller's reference as the one that keeps the object, or frees it when the query
    // failed.
    link->release();
    return hr;
}

} // namespace

void pf_shell_link_class_register() { (void)pf_com_class_register(PF_CLSID_SHELL_LINK, make_shell_link); }

} // namespace kx
