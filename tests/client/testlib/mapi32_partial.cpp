// A MAPI library that lacks one of the eight entry points
// (MAPIAdminProfiles), for the binding's failure.
#include <cstdint>

// extern "C" keeps the names unmangled so that they can be looked up by name, and the visibility
// attribute exports them even in a build that hides symbols by default.
#define EXPORT extern "C" __attribute__((visibility("default")))

// The definitions below take their linkage and visibility from these declarations.
EXPORT uint32_t MAPIInitialize(void*);
EXPORT void MAPIUninitialize();
EXPORT uint32_t MAPILogonEx(uintptr_t, const char*, const char*, uint32_t, void**);
EXPORT uint32_t MAPIFreeBuffer(void*);
EXPORT void FreeProws(void*);
EXPORT uint32_t HrQueryAllRows(void*, const void*, const void*, const void*, int32_t, void**);
EXPORT uint32_t HrGetOneProp(void*, uint32_t, void**);

uint32_t MAPIInitialize(void*) { return 0; }
void MAPIUninitialize() {}
// Returns a nonzero result and leaves the out pointer unwritten, as the two queries below do.
uint32_t MAPILogonEx(uintptr_t, const char*, const char*, uint32_t, void**) { return 0x80040111; }
uint32_t MAPIFreeBuffer(void*) { return 0; }
void FreeProws(void*) {}
uint32_t HrQueryAllRows(void*, const void*, const void*, const void*, int32_t, void**) { return 0x80004005; }
uint32_t HrGetOneProp(void*, uint32_t, void**) { return 0x80004005; }
