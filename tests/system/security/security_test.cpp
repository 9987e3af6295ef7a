#include "platform/registry/pf_registry.h"
#include "platform/runtime/pf_error.h"
#include "system/security/kx_security.h"

#include "tests/support/test_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

std::string make_file(const std::string& path, mode_t mode)
{
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0)
        close(fd);
    chmod(path.c_str(), mode);
    return path;
}

std::string make_folder(const std::string& path, mode_t mode)
{
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), mode);
    return path;
}

std::u16string utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The entries of a list as (type, flags, mask, SID text).
struct Entry {
    uint8_t type;
    uint8_t flags;
    uint32_t mask;
    std::string sid;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries_of(void* acl)
{
    std::vector<Entry> out;
    AclSizeInformation info;
    if (acl_size_info(acl, &info) != 0)
        return out;
    for (uint32_t i = 0; i < info.ace_count; ++i) {
        void* e = nullptr;
        if (acl_get_entry(acl, i, &e) != 0)
            break;
        const auto* p = static_cast<const uint8_t*>(e);
        uint32_t mask;
        std::memcpy(&mask, p + 4, 4);
        out.push_back({p[0], p[1], mask, text_of(sid_text(p + 8))});
    }
    return out;
}

std::string user_sid() { return "S-1-22-1-" + std::to_string(geteuid()); }

TEST(Security, WellKnownSidsAndTheUsersSid)
{
    Sid everyone, admins, user;
    ASSERT_TRUE(sid_everyone(everyone));
    ASSERT_TRUE(sid_admins(admins));
    ASSERT_TRUE(sid_current_user(user));
    EXPECT_EQ(text_of(sid_text(everyone.sid)), "S-1-1-0");
    EXPECT_EQ(text_of(sid_text(admins.sid)), "S-1-5-32-544");
    EXPECT_EQ(text_of(sid_text(user.sid)), user_sid());
    EXPECT_EQ(sid_length(everyone.sid), 12u);
    EXPECT_EQ(sid_length(admins.sid), 16u);

    uint8_t copy[SID_MAX_BYTES];
    pf_last_error_set(0);
    EXPECT_FALSE(sid_copy(15, copy, admins.sid));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(sid_copy(16, copy, admins.sid));
    EXPECT_TRUE(sid_equal(copy, admins.sid));
    EXPECT_FALSE(sid_equal(copy, everyone.sid));

    const uint8_t bad[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sid_length(bad), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_SID);
    EXPECT_TRUE(text_of(sid_text(bad)).empty());
}

TEST(Security, AccessListEntriesAddGetDeleteAndRoom)
{
    Sid everyone, admins;
    ASSERT_TRUE(sid_everyone(everyone) && sid_admins(admins));
    // Room for exactly two entries of Everyone.
    uint8_t acl[8 + 2 * 20] = {};
    ASSERT_TRUE(acl_init(acl, sizeof acl));
    EXPECT_EQ(acl_add_allowed(acl, 1, everyone.sid), 0u);
    EXPECT_EQ(acl_add_allowed(acl, 2, admins.sid), PF_ERROR_ALLOTTED_SPACE_EXCEEDED); // 24 bytes, 20 left
    EXPECT_EQ(acl_add_allowed(acl, 3, everyone.sid), 0u);
    EXPECT_EQ(acl_add_allowed(acl, 4, everyone.sid), PF_ERROR_ALLOTTED_SPACE_EXCEEDED);
    AclSizeInformation info;
    ASSERT_EQ(acl_size_info(acl, &info), 0u);
    EXPECT_EQ(info.ace_count, 2u);
    EXPECT_EQ(info.bytes_in_use, 48u);
    EXPECT_EQ(info.bytes_free, 0u);

    EXPECT_EQ(acl_delete_entry(acl, 2), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(acl_delete_entry(acl, 0), 0u);
    EXPECT_EQ(entries_of(acl), (std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, 3, "S-1-1-0"}}));
    void* e = nullptr;
    EXPECT_EQ(acl_get_entry(acl, 1, &e), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(acl_add_allowed(nullptr, 1, everyone.sid), PF_ERROR_INVALID_PARAMETER);

    // A list whose entry runs past its size is refused.
    acl[10] = 0xFF;
    EXPECT_EQ(acl_size_info(acl, &info), PF_ERROR_INVALID_ACL);
}

TEST(Security, GrantingOrdersDeniedFirstAndFoldsTheTrusteesEntries)
{
    Sid everyone, admins, user;
    ASSERT_TRUE(sid_everyone(everyone) && sid_admins(admins) && sid_current_user(user));
    uint8_t old[200] = {};
    ASSERT_TRUE(acl_init(old, sizeof old));
    // Built by hand: allowed admins, denied user, allowed Everyone (same
    // inheritance as the grant: folded), denied admins.
    ASSERT_EQ(acl_add_allowed(old, FILE_GENERIC_READ, admins.sid), 0u);
    ASSERT_EQ(acl_add_allowed(old, FILE_WRITE_DATA, user.sid), 0u);
    ASSERT_EQ(acl_add_allowed(old, FILE_READ_DATA, everyone.sid), 0u);
    ASSERT_EQ(acl_add_allowed(old, FILE_EXECUTE, admins.sid), 0u);
    void* e = nullptr;
    ASSERT_EQ(acl_get_entry(old, 1, &e), 0u);
    static_cast<AceHeader*>(e)->type = ACCESS_DENIED_ACE_TYPE;
    ASSERT_EQ(acl_get_entry(old, 2, &e), 0u);
    static_cast<AceHeader*>(e)->flags = 3;
    ASSERT_EQ(acl_get_entry(old, 3, &e), 0u);
    static_cast<AceHeader*>(e)->type = ACCESS_DENIED_ACE_TYPE;

    ExplicitAccess access;
    access.permissions = GENERIC_ALL;
    access.inheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.trustee = everyone.sid;
    Acl granted;
    ASSERT_EQ(acl_with_entry(access, old, granted), 0u);
    EXPECT_EQ(entries_of(granted.list), (std::vector<Entry>{
                                            {ACCESS_DENIED_ACE_TYPE, 0, FILE_WRITE_DATA, user_sid()},
                                            {ACCESS_DENIED_ACE_TYPE, 0, FILE_EXECUTE, "S-1-5-32-544"},
                                            {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_GENERIC_READ, "S-1-5-32-544"},
                                            {ACCESS_ALLOWED_ACE_TYPE, 3, GENERIC_ALL | FILE_READ_DATA, "S-1-1-0"},
                                        }));
    access.mode = 2;
    EXPECT_EQ(acl_with_entry(access, old, granted), PF_ERROR_INVALID_PARAMETER);
}

TEST(Security, TokensAnswerForTheProcess)
{
    TokenHandle thread;
    pf_last_error_set(0);
    EXPECT_FALSE(token_open_thread(thread));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_TOKEN);

    TokenHandle none, copy;
    EXPECT_FALSE(token_duplicate(none, copy));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_TOKEN);
    EXPECT_FALSE(privilege_adjust(none, "SeRestorePrivilege", SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_TOKEN);

    TokenHandle process;
    ASSERT_TRUE(token_open_process(TOKEN_QUERY, process));
    uint32_t needed = 0;
    EXPECT_FALSE(token_user(process, nullptr, 0, &needed));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buffer(needed);
    ASSERT_TRUE(token_user(process, buffer.data(), needed, &needed));
    TokenUserInfo info;
    std::memcpy(&info, buffer.data(), sizeof info);
    EXPECT_EQ(text_of(sid_text(info.sid)), user_sid());

    // Privileges are answered, never changed.
    EXPECT_FALSE(privilege_set("SeNoSuchPrivilege", true));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_SUCH_PRIVILEGE);
    const int held = pf_privilege_held("SeRestorePrivilege");
    EXPECT_TRUE(privilege_set("SeRestorePrivilege", true));
    EXPECT_EQ(pf_last_error(), held ? PF_ERROR_SUCCESS : PF_ERROR_NOT_ALL_ASSIGNED);
    EXPECT_TRUE(privilege_set("SeRestorePrivilege", false));
    EXPECT_EQ(pf_privilege_held("SeRestorePrivilege"), held);
}

TEST(Security, AdministratorIsRoot)
{
    EXPECT_EQ(user_is_admin(true), geteuid() == 0);
    EXPECT_EQ(user_is_admin(false), geteuid() == 0);
}

TEST(Security, AccessCheckReadsTheListInOrder)
{
    Sid everyone, user;
    ASSERT_TRUE(sid_everyone(everyone) && sid_current_user(user));
    TokenHandle process, impersonation;
    ASSERT_TRUE(token_open_process(TOKEN_DUPLICATE | TOKEN_QUERY, process));
    SecurityDescriptor sd;
    ASSERT_TRUE(sd.allocate() && sd_init(sd.block));
    uint8_t acl[100] = {};
    ASSERT_TRUE(acl_init(acl, sizeof acl));
    ASSERT_EQ(acl_add_allowed(acl, ACCESS_READ, user.sid), 0u);
    ASSERT_EQ(acl_add_allowed(acl, ACCESS_READ | ACCESS_WRITE, everyone.sid), 0u);
    void* e = nullptr;
    ASSERT_EQ(acl_get_entry(acl, 0, &e), 0u);
    static_cast<AceHeader*>(e)->type = ACCESS_DENIED_ACE_TYPE; // the user denied reading
    ASSERT_TRUE(sd_set_dacl(sd.block, acl) && sd_set_owner(sd.block, user.sid) && sd_set_group(sd.block, user.sid));
    const GenericMapping mapping{ACCESS_READ, ACCESS_WRITE, 8, 11};
    uint8_t privileges[PRIVILEGE_SET_BYTES];
    uint32_t length = sizeof privileges;
    uint32_t granted = 0;
    bool status = true;
    pf_last_error_set(0);
    EXPECT_FALSE(access_check(sd.block, process, ACCESS_READ, mapping, privileges, &length, &granted, &status));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_IMPERSONATION_TOKEN);
    ASSERT_TRUE(token_duplicate(process, impersonation));
    ASSERT_TRUE(access_check(sd.block, impersonation, ACCESS_READ, mapping, privileges, &length, &granted, &status));
    EXPECT_FALSE(status);
    EXPECT_EQ(granted, 0u);
    ASSERT_TRUE(access_check(sd.block, impersonation, ACCESS_WRITE, mapping, privileges, &length, &granted, &status));
    EXPECT_TRUE(status);
    EXPECT_EQ(granted, ACCESS_WRITE);
    length = 4;
    EXPECT_FALSE(access_check(sd.block, impersonation, ACCESS_WRITE, mapping, privileges, &length, &granted, &status));
    EXPECT_EQ(length, PRIVILEGE_SET_BYTES);
}

TEST(Security, PermissiveAttributesForANewKey)
{
    SecurityDescriptor sd;
    Acl acl;
    Sid everyone;
    SecurityAttributes sa;
    ASSERT_TRUE(permissive_security_attributes(sd, acl, everyone, sa));
    EXPECT_EQ(sa.length, 12u);
    EXPECT_EQ(sa.descriptor, sd.block);
    EXPECT_FALSE(sa.inherit_handle);
    EXPECT_EQ(sd.block->dacl, acl.list);
    EXPECT_EQ(entries_of(acl.list), (std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, 0xFFFFFFFF, "S-1-1-0"}}));
}

class SecurityFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = test_world::temp_folder("sec");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

TEST_F(SecurityFiles, AFilesModeReadsAsAList)
{
    // Group read only, others everything, owner nothing: the owner is denied
    // all the others have, the group what others have beyond its own.
    const std::string f = make_file(dir + "/f", 0047);
    Acl acl;
    ASSERT_EQ(named_dacl_get(f.c_str(), SE_FILE_OBJECT, acl), 0u);
    const std::string group = "S-1-22-2-" + std::to_string(getegid());
    EXPECT_EQ(entries_of(acl.list), (std::vector<Entry>{
                                        {ACCESS_DENIED_ACE_TYPE, 0, FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_EXECUTE, user_sid()},
                                        {ACCESS_DENIED_ACE_TYPE, 0, FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_EXECUTE, group},
                                        {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_GENERIC_READ, group},
                                        {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, "S-1-1-0"},
                                    }));
    // Set back as it was read, the list leaves the owner nothing and takes
    // everything from the group and others.
    EXPECT_EQ(named_dacl_set(f.c_str(), SE_FILE_OBJECT, acl.list), 0u);
    EXPECT_EQ(mode_of(f), 0000);
    // A null list allows everything: the owner's alone.
    EXPECT_EQ(named_dacl_set(f.c_str(), SE_FILE_OBJECT, nullptr), 0u);
    EXPECT_EQ(mode_of(f), 0600);
}

TEST_F(SecurityFiles, GrantingEveryoneGivesTheOwnerAloneFullAccess)
{
    struct Case {
        bool folder;
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        {false, 0644, 0600}, {false, 0047, 0600}, {false, 0777, 0700}, {false, 0000, 0600},
        {false, 0444, 0600}, // read-only cleared first
        {true, 0755, 0700},  {true, 0000, 0700},  {true, 0070, 0700},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/g" + std::to_string(n++);
        if (c.folder) {
            make_folder(path, c.before);
            EXPECT_EQ(grant_everyone_folder(path.c_str()), 0u);
        } else {
            make_file(path, c.before);
            EXPECT_EQ(grant_everyone_file(path.c_str()), 0u);
        }
        EXPECT_EQ(mode_of(path), c.after) << std::oct << c.before;
        EXPECT_EQ(mode_of(path) & 077, 0u);
    }
    // The UTF-16 form and the plain one.
    const std::string f = make_file(dir + "/w", 0666);
    EXPECT_EQ(grant_everyone_w(utf16(f).c_str()), 0u);
    EXPECT_EQ(mode_of(f), 0600);
    const std::string d = make_folder(dir + "/d", 0777);
    EXPECT_EQ(grant_everyone(d.c_str(), SE_FILE_OBJECT), 0u);
    EXPECT_EQ(mode_of(d), 0700);
}

TEST_F(SecurityFiles, AMarkedPathIsUtf8)
{
    // Omega is no Windows-1252 character: the path travels as '|' + UTF-8.
    const std::string name = dir + "/\xCE\xA9.txt";
    make_file(name, 0664);
    EXPECT_EQ(grant_everyone_file(("|" + name).c_str()), 0u);
    EXPECT_EQ(mode_of(name), 0600);
}

TEST_F(SecurityFiles, MissingObjectsChangeNothing)
{
    EXPECT_EQ(grant_everyone_file((dir + "/none").c_str()), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(grant_everyone_file(("|" + dir + "/n\xCE\xA9").c_str()), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(grant_everyone_file(nullptr), PF_ERROR_INVALID_NAME);
    EXPECT_EQ(mode_of(dir + "/none"), 0xFFFF);
    EXPECT_EQ(grant_everyone_folder((dir + "/none").c_str()), PF_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(grant_everyone_folder(make_file(dir + "/file", 0644).c_str()), PF_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(mode_of(dir + "/file"), 0644);
    EXPECT_EQ(grant_everyone(nullptr, SE_FILE_OBJECT), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(grant_everyone_w(nullptr), PF_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(grant_everyone((dir + "/none").c_str(), SE_FILE_OBJECT), PF_ERROR_FILE_NOT_FOUND);
}

TEST_F(SecurityFiles, OwnershipIsNeverTaken)
{
    Sid user, everyone;
    ASSERT_TRUE(sid_current_user(user) && sid_everyone(everyone));
    const std::string mine = make_file(dir + "/mine", 0600);
    EXPECT_EQ(named_owner_set(mine.c_str(), SE_FILE_OBJECT, user.sid), 0u);
    EXPECT_EQ(named_owner_set(mine.c_str(), SE_FILE_OBJECT, everyone.sid), PF_ERROR_INVALID_OWNER);
    EXPECT_EQ(named_owner_set_w(utf16(mine).c_str(), SE_FILE_OBJECT, user.sid), 0u);

    // Another user's file: access denied, and it stays as it was.
    if (geteuid() != 0) {
        // The root folder is root's; the refusal comes before any change.
        EXPECT_EQ(named_owner_set("/", SE_FILE_OBJECT, user.sid), PF_ERROR_ACCESS_DENIED);
        EXPECT_EQ(named_dacl_set("/", SE_FILE_OBJECT, nullptr), PF_ERROR_ACCESS_DENIED);
        return;
    }
    const std::string theirs = make_file(dir + "/theirs", 0644);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(named_owner_set(theirs.c_str(), SE_FILE_OBJECT, user.sid), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(grant_everyone_file(theirs.c_str()), PF_ERROR_ACCESS_DENIED);
    struct stat st;
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Security, RegistryKeysAreLookedUpInTheRegistry)
{
    const char* key = "CURRENT_USER\\Software\\Korvex\\Test";
    EXPECT_EQ(grant_everyone_key(key), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(grant_everyone_key("NOWHERE\\Software"), PF_ERROR_FILE_NOT_FOUND);
    HKEY made = 0;
    ASSERT_EQ(pf_reg_create_key_w(PF_HKEY_CURRENT_USER, u"Software\\Korvex\\Test", PF_KEY_ALL_ACCESS, &made, nullptr), 0u);
    (void)pf_reg_close_key(made);
    EXPECT_EQ(grant_everyone_key(key), 0u);
    EXPECT_EQ(grant_everyone_key("current_user\\software\\korvex\\test"), 0u);
    Acl acl;
    ASSERT_EQ(named_dacl_get(key, SE_REGISTRY_KEY, acl), 0u);
    EXPECT_EQ(entries_of(acl.list), (std::vector<Entry>{{ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, user_sid()}}));
    Sid admins;
    ASSERT_TRUE(sid_admins(admins));
    EXPECT_EQ(named_owner_set(key, SE_REGISTRY_KEY, admins.sid), PF_ERROR_INVALID_OWNER);
    ASSERT_EQ(pf_reg_delete_key_w(PF_HKEY_CURRENT_USER, u"Software\\Korvex\\Test", 0), 0u);
    EXPECT_EQ(grant_everyone_key(key), PF_ERROR_FILE_NOT_FOUND);
}

} // namespace
} // namespace kx
