/*
 * Reads the entries of a network enumeration into objects that own their texts. Each object also
 * keeps a raw record whose pointers lead into its own Strings, so copying or filling an object
 * ends with repoint. That record is what expand passes as the parent to network_children_enum,
 * which appends one new object per entry, so a tree is read level by level.
 */
#include "system/shell/kx_network.h"

#include "platform/runtime/pf_error.h"

#include <cstring>

namespace kx {

namespace {

// Null and "" both leave the String empty, which text_of later turns into a null pointer in the
// record.
void copy_text(String& to, const char* from)
{
    to.clear();
    if (from && from[0])
        to.set(from, static_cast<int>(std::strlen(from)));
}

char* text_of(String& s) { return s.length > 0 ? s.data : nullptr; }

} // namespace

NetResource::NetResource(const NetResource& other)
    : scope(other.scope), type(other.type), display_type(other.display_type), usage(other.usage),
      local_name(other.local_name), remote_name(other.remote_name), comment(other.comment),
      provider(other.provider), record(other.record), expanded(other.expanded)
{
    // The copied record still points at the other object's texts until this call.
    repoint();
}

NetResource& NetResource::operator=(const NetResource& other)
{
    if (this != &other) {
        scope = other.scope;
        type = other.type;
        display_type = other.display_type;
        usage = other.usage;
        local_name = other.local_name;
        remote_name = other.remote_name;
        comment = other.comment;
        provider = other.provider;
        record = other.record;
        expanded = other.expanded;
        repoint();
    }
    return *this;
}

void NetResource::repoint()
{
    record.scope = scope;
    record.type = type;
    record.display_type = display_type;
    record.usage = usage;
    record.local_name = text_of(local_name);
    record.remote_name = text_of(remote_name);
    record.comment = text_of(comment);
    record.provider = text_of(provider);
}

void NetResource::set(const PfNetResourceA& from)
{
    scope = from.scope;
    type = from.type;
    display_type = from.display_type;
    usage = from.usage;
    copy_text(local_name, from.local_name);
    copy_text(remote_name, from.remote_name);
    copy_text(comment, from.comment);
    copy_text(provider, from.provider);
    repoint();
}

bool NetResource::expand(Vector<NetResource, false>& list)
{
    if (expanded)
        return true;
    // Set before the attempt, so a failed enumeration is not repeated: the next call answers true
    // and adds nothing.
    expanded = true;
    return network_children_enum(list, &record);
}

bool network_children_enum(Vector<NetResource, false>& list, const PfNetResourceA* parent)
{
    PfNetEnum handle = nullptr;
    const uint32_t opened =
        pf_wnet_open_enum_a(PF_RESOURCE_GLOBALNET, PF_RESOURCETYPE_ANY, 0, parent, &handle);
    if (opened != 0) {
        pf_last_error_set(opened);
        return false;
    }
    alignas(PfNetResourceA) unsigned char buffer[16384];
    uint32_t result = 0;
    for (int round = 0; round < 500; ++round) {
        // Both values are read and overwritten by the call, so they are reset each round;
        // 0xFFFFFFFF asks for as many entries as fit.
        uint32_t count = 0xFFFFFFFFu;
        uint32_t size = sizeof buffer;
        result = pf_wnet_enum_resource_a(handle, &count, buffer, &size);
        if ((result != 0 && result != PF_ERROR_MORE_DATA) || count == 0)
            break;
        const auto* entries = reinterpret_cast<const PfNetResourceA*>(buffer);
        // The entries' texts are copied at once by set, since the next round reuses the buffer.
        for (uint32_t i = 0; i < count && (i + 1) * sizeof(PfNetResourceA) <= sizeof buffer; ++i)
            list.add_new()->set(entries[i]);
    }
    (void)pf_wnet_close_enum(handle);
    // The enumeration's own last error is what the caller sees.
    pf_last_error_set(result);
    return true;
}

} // namespace kx
