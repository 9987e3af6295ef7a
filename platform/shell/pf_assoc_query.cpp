#include "platform/shell/pf_assoc.h"

#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc_internal.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"

#include <dirent.h>
#include <new>
#include <set>
#include <sys/stat.h>

namespace kx {

using namespace assoc;

namespace {

constexpr uint32_t k_insufficient_buffer = 0x8007007A;

std::string file_name_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls visit(id, path) for each desktop entry of a data folder's
// applications folder and its sub-folders (one level), the id being the
// path below it with '/' turned into '-'.
template <class Visit>
void each_entry(const std::string& folder, const std::string& id_prefix, int depth, Visit&& visit)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        names.emplace_back(e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder + "/" + name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
            visit(id_prefix + name, path);
        else if (depth > 0 && is_folder(path))
            each_entry(path, id_prefix + name + "-", depth - 1, visit);
    }
}

// The Name of the first visible entry whose Exec starts the program: a
// name with a '/' must match the program's path whole, a bare name its
// file name. Entries of the same id in later folders are hidden by the
// first, as the desktop has it.
std::string friendly_name_of(const std::string& program)
{
    const bool whole = program.find('/') != std::string::npos;
    std::set<std::string> seen;
    std::string found;
    for (const std::string& dir : data_dirs()) {
        each_entry(dir + "/applications", "", 1, [&](const std::string& id, const std::string& path) {
            if (!found.empty() || !seen.insert(id).second)
                return;
            std::string text;
            if (!read_file(path, text))
                return;
            const std::vector<std::string> lines = split_lines(text);
            std::string value;
            if (entry_get(lines, "Hidden", value) && value == "true")
                return;
            if (!entry_get(lines, "Exec", value))
                return;
            const std::string exec = exec_program(unescape_value(value));
            if (exec.empty() || (whole ? exec != program : file_name_of(exec) != file_name_of(program)))
                return;
            if (entry_get(lines, "Name", value))
                found = unescape_value(value);
        });
        if (!found.empty())
            break;
    }
    return found;
}

class QueryAssociations final : public PfObject<PfQueryAssociations> {
public:
    QueryAssociations() = default;

    uint32_t init(uint32_t flags, const char16_t* name) override
    {
        program_.clear();
        if (!name || !name[0] || (flags & PF_ASSOCF_INIT_BYEXENAME) == 0)
            return PF_E_INVALIDARG;
        program_ = pf_utf8_string(name);
        return PF_S_OK;
    }

    uint32_t get_string(uint32_t flags, uint32_t what, const char16_t* extra, char16_t* out,
                        uint32_t* size) override
    {
        (void)flags;
        (void)extra; // the verb: every entry here has the one way to open
        if (!size)
            return PF_E_POINTER;
        if (what != PF_ASSOCSTR_FRIENDLYAPPNAME)
            return PF_E_INVALIDARG;
        const std::string name = program_.empty() ? std::string() : friendly_name_of(program_);
        if (name.empty())
            return PF_HR_NO_ASSOCIATION;
        const std::u16string wide = pf_utf16_string(name);
        const uint32_t needed = static_cast<uint32_t>(wide.size()) + 1;
        if (!out || *size < needed) {
            *size = needed;
            return k_insufficient_buffer;
        }
        wide.copy(out, wide.size());
        out[wide.size()] = 0;
        *size = needed;
        return PF_S_OK;
    }

private:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IQUERY_ASSOCIATIONS ? static_cast<PfQueryAssociations*>(this) : nullptr;
    }

    std::string program_;
};

} // namespace

uint32_t pf_assoc_create(const PfGuid& clsid, const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    *out = nullptr;
    if (!(clsid == PF_CLSID_QUERY_ASSOCIATIONS))
        return PF_REGDB_E_CLASSNOTREG;
    auto* object = new (std::nothrow) QueryAssociations();
    if (!object)
        return PF_E_OUTOFMEMORY;
    const uint32_t hr = object->query(iid, out);
    object->release();
    return hr;
}

} // namespace kx
