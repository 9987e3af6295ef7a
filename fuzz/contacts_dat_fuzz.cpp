// Fuzz target for the address book's file and its CSV reader: the bytes
// become contacts.dat, which the store loads as at start-up; a store that
// loads is saved in the sealed form and must load back with the same
// contacts. The same bytes are also read as plain CSV text in each merge
// mode onto a store that holds contacts already. Display names stay unique
// and never empty.

#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/user_key.h"
#include "fuzz/client_scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

std::string g_root;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_names(const AddressBook& book)
{
    for (int i = 0; i < book.count; ++i) {
        const String name = book.at(i)->field_get_w(CONTACT_DISPLAY_NAME);
        check(!text_is_blank_w(name));
        check(book.find_by_name(name) == i);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = fuzz_scratch_make("contacts-dat-fuzz");
    // A password read from a version 2 file is hashed: cheaply here.
    AddressBook::password_iterations_set(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string in = g_root + "/in.dat";
    const std::string out = g_root + "/out.dat";
    fuzz_file_write(in, data, size);
    {
        AddressBook book;
        if (book.load(in.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0)) {
            check_names(book);
            check(book.save(out.c_str(), CONTACTS_SAVE_STORE | CONTACTS_SAVE_NO_BACKUP));
            AddressBook back;
            check(back.load(out.c_str(), false, CONTACT_MERGE_RESET, nullptr, 0));
            check(back.count == book.count);
            check(back.has_password() == book.has_password());
            for (int i = 0; i < book.count; ++i)
                for (int f = 0; f < CONTACT_FIELD_COUNT; ++f)
                    check(back.at(i)->field_get_w(f).equals(book.at(i)->field_get_w(f)));
        } else {
            check(book.count == 0);
        }
    }
    String text;
    text.set(data, static_cast<int>(size));
    for (int mode = CONTACT_MERGE_RESET; mode <= CONTACT_MERGE_UPDATE; ++mode) {
        AddressBook book;
        for (const char16_t* name : {u"Unknown", u"Ann", u"Bob2"}) {
            KXAB_Contact* c = book.add_new();
            String n;
            n.set_w(name, KX_ALL);
            c->field_set(CONTACT_DISPLAY_NAME, n);
        }
        if (!contacts_read(book, text, false, mode, nullptr, 0))
            check(book.count == 3);
        if (mode != CONTACT_MERGE_UPDATE)
            check_names(book);
    }
    (void)unlink(in.c_str());
    (void)unlink(out.c_str());
    return 0;
}
