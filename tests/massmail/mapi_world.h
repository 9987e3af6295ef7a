#pragma once
// A MAPI profile over our mapi32.so for the engine's tests: the profile
// "Mass" with the store "Personal", a Maildir made by python3's mailbox
// module (its folders "Outgoing" and "Sent"), and an address book of vCard
// files (people and the list "Friends"). The framework's per-user folder
// and HOME point into the world while it lives, so no profile of the
// machine's user is seen.

#include "client/mapi/mapi_session.h"
#include "core/text/kx_codepage.h"
#include "platform/ole/pf_com.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace massmail_test {

// UTF-16 text as UTF-8.
inline std::string mm_utf8(const kx::String& wide)
{
    kx::String out;
    (void)kx::wide_to_multibyte(wide.data_w(), wide.length / 2, out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    return std::string(out.data ? out.data : "", static_cast<size_t>(out.length));
}

class MapiWorld {
public:
    std::string dir;
    std::string maildir;
    std::string cards;

    MapiWorld()
    {
        dir = test_world::temp_folder("mapi_world_");
        maildir = dir + "/Maildir";
        cards = dir + "/cards";
        (void)std::system(("python3 -c \"import mailbox; m=mailbox.Maildir('" + maildir +
                           "', create=True); m.add_folder('Outgoing'); m.add_folder('Sent')\"")
                              .c_str());
        ::mkdir(cards.c_str(), 0700);
        test_world::write_file(cards + "/people.vcf", people());
        profiles_write("[Mass]\nStore=Personal|" + maildir + "\nAddressBook=" + cards + "\n");
        old_user = kx::framework_user_folder();
        kx::framework_user_folder_set(kx::String::from_cstr(dir.c_str()));
        const char* home = std::getenv("HOME");
        had_home = home != nullptr;
        old_home = home ? home : "";
        ::setenv("HOME", dir.c_str(), 1);
        ostrel::mapi_library_name_set("mapi32.dll");
        (void)kx::pf_ole_initialize(); // the converter is a COM class
    }
    ~MapiWorld()
    {
        kx::pf_ole_uninitialize();
        kx::framework_user_folder_set(old_user);
        if (had_home)
            ::setenv("HOME", old_home.c_str(), 1);
        else
            ::unsetenv("HOME");
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    MapiWorld(const MapiWorld&) = delete;
    MapiWorld& operator=(const MapiWorld&) = delete;

    void profiles_write(const std::string& text) { test_world::write_file(dir + "/mapi profiles.ini", text); }

    // Kim (with a company), Bob (a name that would break a header), Li Na
    // (CJK), a card without an address, and the list "Friends" of Kim and
    // an address without a card.
    static std::string people()
    {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:kim\r\nN:Lee;Kim;;;\r\nFN:Kim Lee\r\nORG:Acme\r\n"
               "EMAIL:kim@lee.example\r\nTEL;TYPE=WORK:+1 555 0100\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob \"Boss\" Roe\\nBcc: evil@example.net\r\n"
               "EMAIL:bob@roe.example\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xE6\x9D\x8E\xE5\xA8\x9C\r\nEMAIL:li.na@example.cn\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Nobody Here\r\nTEL:+1 555 0199\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Friends\r\nMEMBER:urn:uuid:kim\r\n"
               "MEMBER:mailto:jane@example.com\r\nEND:VCARD\r\n";
    }

private:
    kx::String old_user;
    std::string old_home;
    bool had_home = false;
};

} // namespace massmail_test
