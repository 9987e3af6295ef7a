#pragma once
// Network resources: the entries of a network enumeration (domains,
// servers, shares) for the folder chooser's network search.
//
// This system has no network neighbourhood (platform/shell/pf_shell_net.h):
// every enumeration fails to open with last error 1222 ("The network is
// not present or not started."), so network_children_enum answers false
// and an expansion adds nothing. The record and the walk keep their shape
// for the code above.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/shell/pf_shell_net.h"

#include <cstdint>

namespace kx {

class NetResource {
public:
    uint32_t scope = 0;
    uint32_t type = 0;
    uint32_t display_type = 0;
    uint32_t usage = 0;
    String local_name;
    String remote_name;
    String comment;
    String provider;
    // The NETRESOURCEA of this entry; its texts point into the Strings
    // above (null for an empty one), re-pointed on every copy.
    PfNetResourceA record;
    bool expanded = false;

    NetResource() = default;
    NetResource(const NetResource& other);
    NetResource& operator=(const NetResource& other);

    // Copies a NETRESOURCEA's numbers and texts and re-points the copy.
    void set(const PfNetResourceA& from);
    // RESOURCEUSAGE_CONTAINER.
    bool is_container() const { return (usage & PF_RESOURCEUSAGE_CONTAINER) != 0; }
    // Enumerates this resource's children into list, once (expanded);
    // false when the enumeration fails. The network's top level, which no
    // resource stands for, is network_children_enum with no parent.
    bool expand(Vector<NetResource, false>& list);

private:
    void repoint();
};

// Appends the children of parent (null: the top level) to list: false when
// the enumeration cannot be opened, else true with the last error the
// enumeration left.
bool network_children_enum(Vector<NetResource, false>& list, const PfNetResourceA* parent);

} // namespace kx
