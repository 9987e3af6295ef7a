#pragma once
// The word, domain and address lists a send operation reads from its
// settings: the User Exclusions, the domain lists (Domain Exclusions,
// Domain Inclusions, HTML Domain Exclusions) and the external exclusion
// list of addresses, which comes from files.
//
// The lists are the user's and may hold anything: every failure ends with
// a text saying what was wrong, and files naming each other stop at a
// fixed depth.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/runtime/kx_memory.h"
#include "core/string/kx_string.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace ostrel {

using kx::HashTable;
using kx::List;
using kx::String;

// How deep domain list files may name further files: a file that names
// itself, or files naming each other in a ring, stop here.
constexpr int DOMAIN_LIST_DEPTH_LIMIT = 16;

// The User Exclusions: lines split at zero bytes and line breaks, "//"
// lines skipped, the rest split at ',', tab, blank and ';'. The set is
// sized for the entries and each one, lower-cased, is set to true; a blank
// text leaves the set empty.
void exclusion_words_parse(const String& text, HashTable<bool, String>& set);

// A domain list: lines as above, "//" lines skipped, the rest split at ','
// and ';'. Every entry is a domain name (one leading and one trailing '.'
// allowed, a single label too) or a file name in double quotes whose text
// is a domain list of its own; the files' domains come after the direct
// ones. Appends to out; false with the error text (the entries appended
// until then stay).
bool domain_list_parse(const String& text, List<String>& out, String* error);

// What a long address load reports to: the count so far and the total,
// and whether the user asked to stop.
class AddressSetProgress {
public:
    virtual ~AddressSetProgress() = default;
    virtual void progress_set(int64_t, int64_t) {}
    virtual bool abort_poll() { return false; }
};

// Reports (done, total) and answers whether to stop; false for no object.
bool address_set_progress(int64_t done, int64_t total, AddressSetProgress* progress);

// Held while addresses are loaded: when memory runs short, a release pass
// on the loading thread empties the address list and the set (whichever
// the load is not changing at that moment) and marks the load failed. A
// pass on another thread only marks it; the load then stops at its next
// address and frees everything itself, since the lists have no lock.
class AddressSetLoadGuard : public kx::LowMemoryReleaser {
public:
    AddressSetLoadGuard(List<String>& list, HashTable<bool, String>& set);
    ~AddressSetLoadGuard();
    AddressSetLoadGuard(const AddressSetLoadGuard&) = delete;
    AddressSetLoadGuard& operator=(const AddressSetLoadGuard&) = delete;

    bool release() override;
    bool released() const { return released_flag.load(std::memory_order_acquire); }

    // What the load is changing now (a release pass leaves it alone).
    enum class Busy { none, list, set };
    Busy busy = Busy::none;

private:
    std::atomic<bool> released_flag{false};
    List<String>* addresses;
    HashTable<bool, String>* set_filled;
    std::thread::id owner;
};

// The external exclusion list: the files the file specification names (lines or
// ';'-separated names, wildcards, relative to the program's folder), each
// in the ANSI code page after its byte-order mark (UTF-16 either way or
// UTF-8), then a text buffer already holds; every valid address in them,
// lower-cased, set to true in the set. Entries beginning with '!' are
// dropped. Progress every 1,024 addresses; an abort there ends the load
// with false and no text. A load that ran short of memory empties the set
// and adds "Failed to allocate enough memory." to the error text. The
// buffer is left as it was.
bool address_set_load_guarded(String& buffer, const String& file_spec, HashTable<bool, String>& set, String* error,
                              AddressSetProgress* progress);

// The same without the memory guard's final step (the guard given by the
// caller).
bool address_set_load(String& buffer, const String& file_spec, HashTable<bool, String>& set, String* error,
                      AddressSetProgress* progress, AddressSetLoadGuard& guard, List<String>& list);

} // namespace ostrel
