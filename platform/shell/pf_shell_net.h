#pragma once
// Network-resource enumeration (WNetOpenEnumA, WNetEnumResourceA,
// WNetCloseEnum).
//
// Windows browses its network neighbourhood (domains, servers, shares)
// through the network providers. No such neighbourhood exists on this
// system, so an enumeration cannot be opened: WNetOpenEnumA answers
// ERROR_NO_NETWORK (1222), "The network is not present or not started.",
// for the top level and for every container. The record and the calls
// keep Windows' shape so that the code above reads as it would there.

#include <cstdint>

namespace kx {

constexpr uint32_t PF_RESOURCE_GLOBALNET = 0x00000002;
constexpr uint32_t PF_RESOURCETYPE_ANY = 0x00000000;
constexpr uint32_t PF_RESOURCEUSAGE_CONTAINER = 0x00000002;

// NETRESOURCEA: four numbers and four 8-bit texts (may be null).
struct PfNetResourceA {
    uint32_t scope = 0;
    uint32_t type = 0;
    uint32_t display_type = 0;
    uint32_t usage = 0;
    char* local_name = nullptr;
    char* remote_name = nullptr;
    char* comment = nullptr;
    char* provider = nullptr;
};

using PfNetEnum = void*;

// WNetOpenEnumA: 0 and an enumeration handle in *handle, or an error
// number. Here always PF_ERROR_NO_NETWORK (87 for a null handle).
uint32_t pf_wnet_open_enum_a(uint32_t scope, uint32_t type, uint32_t usage, const PfNetResourceA* parent,
                             PfNetEnum* handle);
// WNetEnumResourceA: up to *count entries into buffer (size bytes, the
// records first and their texts after them); 0 or 234 (more data), 259
// when there are no more, or an error number. Here no handle is ever open,
// so 6 (invalid handle).
uint32_t pf_wnet_enum_resource_a(PfNetEnum handle, uint32_t* count, void* buffer, uint32_t* size);
// WNetCloseEnum: 0, or 6 for a handle that is not open.
uint32_t pf_wnet_close_enum(PfNetEnum handle);

} // namespace kx
