// Fuzz target for the address book's file and its CSV reader: the bytes
// become contacts.dat, which the store loads as at start-up; a store that
// loads is saved in the sealed form and must load back with the same
// contacts. The same bytes are also read as plain CSV text in each merge
// mode onto a store that holds contacts already. Display names stay unique
// and never empty. Last, the bytes are imported as the user would, with a
// field map that reassigns the columns from the input's own bytes (a field
// chosen twice is refused, as the field map window refuses it) and a result
// that must add up.

#include "client/contacts/address_book.h"
#include "client/contacts/contact_editing.h"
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

// The import's windows: the column map checked, then reassigned from the
// input's bytes until no field is chosen twice.
class FuzzImportUi : public ContactStoreUi {
public:
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool result_shown = false;
    void error_show(const char*) override {}
    bool field_map_edit(Vector<int, true>& map, const Vector<String, false>& columns, int) override
    {
        check(map.count == columns.count);
        for (int i = 0; i < map.count; ++i) {
            const int f = *map.at(i);
            check(f >= -1 && f < CONTACT_FIELD_COUNT);
            if (f >= 0)
                check(contact_field_def(f) != nullptr);
        }
        for (int i = 0; i < map.count && size > 0; ++i)
            *map.at(i) = static_cast<int>(data[static_cast<size_t>(i) % size] % (CONTACT_FIELD_COUNT + 1)) - 1;
        for (int twice; (twice = field_map_duplicate(map)) >= 0;) {
            int last = map.count - 1;
            while (*map.at(last) != twice)
                --last;
            *map.at(last) = -1;
        }
        return size == 0 || data[0] != 0xFF; // 0xFF first: the user cancels
    }
    bool reset_confirm() override { return true; }
    void import_result_show(int total, int added, int updated) override
    {
        check(total == added + updated && added >= 0 && updated >= 0);
        check(import_result_text(total, added, updated).length > 0);
        result_shown = true;
    }
};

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
    {
        AddressBook book;
        book.add_new()->field_set(CONTACT_DISPLAY_NAME, wide_from("Ann"));
        FuzzImportUi ui;
        ui.data = data;
        ui.size = size;
        if (contacts_read(book, text, true, CONTACT_MERGE_UPDATE, &ui, 0))
            check(ui.result_shown == (size == 0 || data[0] != 0xFF));
        else
            check(book.count == 1 && !ui.result_shown);
    }
    (void)unlink(in.c_str());
    (void)unlink(out.c_str());
    return 0;
}
