// The scripts' view of the address book's groups.

#include "client/script/script_contacts.h"

#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "message/kx_email_address.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// What group_check2 reads of one contact.
struct ContactGroups {
    String email;  // the bare address of Email
    String email2; // of Email2
    String groups_w;
};

using ContactsCopy = std::vector<ContactGroups>;

// The copy last taken. Never destroyed: a receive worker may still run a
// script at exit.
struct SharedCopy {
    std::mutex lock;
    std::shared_ptr<const ContactsCopy> copy;
};

SharedCopy& shared_copy()
{
    static SharedCopy* shared = new SharedCopy;
    return *shared;
}

// The bare address a script names: an address alone, or one with a
// display name ("Ann <ann@example.test>", as the From variable holds).
String bare_of(const String& address)
{
    if (address.is_blank())
        return String();
    return email_address_of(address);
}

} // namespace

bool contact_group_check(const AddressBook& book, const String& address, const String& group_w)
{
    const String bare = bare_of(address);
    if (bare.length == 0 || group_w.length == 0)
        return false;
    const int i = book.find_by_address(bare);
    return i >= 0 && book.at(i)->in_group_w(group_w);
}

void script_contacts_take()
{
    auto copy = std::make_shared<ContactsCopy>();
    if (const AddressBook* book = client_dat().address_book) {
        copy->reserve(static_cast<size_t>(book->count));
        for (int i = 0; i < book->count; ++i) {
            const KXAB_Contact& c = *book->at(i);
            copy->push_back(ContactGroups{email_address_of(c.field_text(CONTACT_EMAIL)),
                                          email_address_of(c.field_text(CONTACT_EMAIL2)),
                                          c.field_get_w(CONTACT_GROUPS)});
        }
    }
    std::shared_ptr<const ContactsCopy> old; // freed once the lock is let go
    SharedCopy& shared = shared_copy();
    std::lock_guard<std::mutex> guard(shared.lock);
    old = std::move(shared.copy);
    shared.copy = std::move(copy);
}

bool script_contacts_group_check(const String& address, const String& group_w)
{
    std::shared_ptr<const ContactsCopy> copy;
    {
        SharedCopy& shared = shared_copy();
        std::lock_guard<std::mutex> guard(shared.lock);
        copy = shared.copy;
    }
    const String bare = bare_of(address);
    if (!copy || bare.length == 0 || group_w.length == 0)
        return false;
    // The first contact with the address decides, as in the book itself.
    for (const ContactGroups& c : *copy)
        if (c.email.equals_i(bare) || c.email2.equals_i(bare))
            return groups_text_has_w(group_w, c.groups_w);
    return false;
}

} // namespace ostrel
