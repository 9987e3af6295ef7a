/*
 * Exercises library loading, entry-point binding, embedded resources and global memory blocks
 * against a small test library and the running program. The loading tests go from a Windows-style
 * name or a path to a module handle, then to function pointers, and check which folders and file
 * modes are accepted. Failures are checked through the return value, the cleared output slot and
 * often the last-error code, which several cases reset first so that an old code cannot pass for a
 * new one. Modules are counted by reference and stay loaded between tests unless released, so the
 * cases pair their loads with frees.
 */
#include "core/runtime/kx_dynamic_library.h"
#include "core/runtime/kx_resource.h"

#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

using AnswerFn = int (*)();

// --- Libraries ---

TEST(DynamicLibrary, ALibraryOfOursLoadsFromTheProgramsLibraryFolder)
{
    DynamicLibrary lib;
    // The .dll name is mapped to a shared object: the file on disk is kxtestlib.so.
    ASSERT_TRUE(lib.load("kxtestlib.dll", 0)) << pf_last_error();
    AnswerFn answer = nullptr;
    ASSERT_TRUE(lib.bind("kx_test_answer", &answer));
    EXPECT_EQ(answer(), 42);
    // The slot starts non-null so that the null check below proves a failed bind writes to it.
    AnswerFn missing = reinterpret_cast<AnswerFn>(&std::abort);
    EXPECT_FALSE(lib.bind("kx_no_such_entry", &missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_PROC_NOT_FOUND);
    EXPECT_NE(module_handle_get("kxtestlib.dll"), nullptr); // loaded now
    EXPECT_TRUE(lib.unload());
    // Null after a single unload, so the module_handle_get() call above did not add a reference.
    EXPECT_EQ(module_handle_get("kxtestlib.dll"), nullptr);
    EXPECT_FALSE(lib.unload()); // nothing loaded
}

TEST(DynamicLibrary, KeepLoadedLoadsOnce)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.load("kxtestlib.dll", library_keep_loaded));
    const ModuleHandle first = lib.module;
    // With a module already held, the flag makes load() succeed without looking at the name, which
    // is why a library that does not exist is accepted here.
    ASSERT_TRUE(lib.load("no such library.dll", library_keep_loaded));
    EXPECT_EQ(lib.module, first);
    // Without the flag the previous module goes first.
    EXPECT_FALSE(lib.load("no such library.dll", 0));
    // The old module is released before the new one is tried, so a failed load leaves the object
    // empty instead of restoring what it had.
    EXPECT_EQ(lib.module, nullptr);
    EXPECT_EQ(module_handle_get("kxtestlib.dll"), nullptr);
}

TEST(DynamicLibrary, EntryPointsByOrdinal)
{
    ModuleHandle m = library_load("kxtestlib.dll", 0);
    ASSERT_NE(m, nullptr);
    AnswerFn one = nullptr;
    AnswerFn two = nullptr;
    AnswerFn three = nullptr;
    EXPECT_TRUE(proc_address_get_ordinal(m, 1, &one));
    // Ordinals may have gaps: the test library exports 1 and 3 but not 2.
    EXPECT_FALSE(proc_address_get_ordinal(m, 2, &two));
    EXPECT_TRUE(proc_address_get_ordinal(m, 3, &three));
    EXPECT_EQ(one(), 1);
    EXPECT_EQ(two, nullptr);
    EXPECT_EQ(three(), 3);
    // 65537 is 0x10001, whose low 16 bits are 1. Cutting it to 16 bits would find entry 1, so the
    // number must be refused whole, and the slot that held entry 1 is cleared.
    EXPECT_FALSE(proc_address_get_ordinal(m, 65537, &one));
    EXPECT_EQ(one, nullptr);
    EXPECT_FALSE(proc_address_get_ordinal(m, 1, nullptr));
    EXPECT_TRUE(library_free(m));
    EXPECT_FALSE(library_free(nullptr));

    // The skin library binds its entry points by ordinal once loaded.
    EXPECT_FALSE(skin_proc_bind_ordinal(1, &one));
    ASSERT_TRUE(skin_library.load("kxtestlib.dll", 0));
    EXPECT_TRUE(skin_proc_bind_ordinal(3, &three));
    EXPECT_EQ(three(), 3);
    // skin_library is shared by the whole program, so it is emptied again for whatever runs next.
    skin_library.unload();
}

TEST(DynamicLibrary, LoadsOnlyFromTheAllowedFolders)
{
    char own[PATH_MAX];
    ASSERT_GT(pf_program_library_folder(own, sizeof own), 0u);
    const std::string ours = std::string(own) + "/kxtestlib.so";

    // The same file by absolute path is fine.
    ModuleHandle m = library_load(ours.c_str(), 0);
    EXPECT_NE(m, nullptr);
    library_free(m);
    // From the system folders only, it is not found.
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_EQ(library_load("kxtestlib.dll", library_from_system_folder), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);

    // A copy in a data folder, or a relative path, is refused.
    const std::string folder = test_world::temp_folder("kxlib");
    ASSERT_FALSE(folder.empty());
    const std::string copy = std::string(folder) + "/kxtestlib.so";
    const std::string command = "cp '" + ours + "' '" + copy + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_EQ(library_load(copy.c_str(), 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(library_load("./kxtestlib.so", 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    // A link in the library folder that leads outside is judged by where it leads.
    const std::string pid = std::to_string(getpid());
    // The process id keeps the names of parallel runs apart in the shared library folder.
    const std::string link = std::string(own) + "/kxlink-" + pid + ".so";
    ASSERT_EQ(symlink(copy.c_str(), link.c_str()), 0);
    EXPECT_EQ(library_load(link.c_str(), 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    // Files go before the folder, because rmdir() removes only empty folders.
    unlink(link.c_str());
    unlink(copy.c_str());
    rmdir(folder.c_str());

    // A file in the library folder that others may write is refused.
    const std::string writable = std::string(own) + "/kxwritable-" + pid + ".so";
    ASSERT_EQ(std::system(("cp '" + ours + "' '" + writable + "'").c_str()), 0);
    // The contents equal those of the library that loaded above; only the mode differs, now
    // granting write access to group and others.
    ASSERT_EQ(chmod(writable.c_str(), 0777), 0);
    EXPECT_EQ(library_load(writable.c_str(), 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    // Taking the write permission back makes the same file loadable, which shows that the mode
    // alone caused the refusal. The .dll name resolves to the .so just written.
    ASSERT_EQ(chmod(writable.c_str(), 0755), 0);
    EXPECT_TRUE(library_can_load(("kxwritable-" + pid + ".dll").c_str()));
    unlink(writable.c_str());
}

TEST(DynamicLibrary, LoadsFromTheInstallationsLibraryFolder)
{
    char own[PATH_MAX];
    char installed[PATH_MAX];
    ASSERT_GT(pf_program_library_folder(own, sizeof own), 0u);
    ASSERT_GT(pf_program_install_library_folder(installed, sizeof installed), 0u);
    char program[PATH_MAX];
    ASSERT_GT(pf_program_path(program, sizeof program), 0u);
    std::string prefix = program;
    // The first cut removes the program's file name and the second its folder: /p/bin/core_tests
    // becomes /p/bin, then /p, so /p/lib is expected.
    prefix.resize(prefix.rfind('/'));
    prefix.resize(prefix.rfind('/'));
    EXPECT_EQ(std::string(installed), prefix + "/lib");

    // <prefix>/lib holds the program's libraries; a folder below it does not.
    mkdir(installed, 0755);
    const std::string pid = std::to_string(getpid());
    const std::string copy = std::string(installed) + "/kxinstalled-" + pid + ".so";
    const std::string deeper = std::string(installed) + "/kxdeeper-" + pid;
    ASSERT_EQ(std::system(("cp '" + std::string(own) + "/kxtestlib.so' '" + copy + "'").c_str()), 0);
    ASSERT_EQ(mkdir(deeper.c_str(), 0755), 0);
    // The copy below is taken from the file that loads one level up, so its location is what the
    // refusal turns on.
    ASSERT_EQ(std::system(("cp '" + copy + "' '" + deeper + "/'").c_str()), 0);
    ModuleHandle m = library_load(copy.c_str(), 0);
    EXPECT_NE(m, nullptr) << pf_last_error();
    library_free(m);
    const std::string below = deeper + "/kxinstalled-" + pid + ".so";
    EXPECT_EQ(library_load(below.c_str(), 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    // The system-folder flag excludes the installation's own folder too, even for an absolute path
    // that loads without the flag.
    EXPECT_EQ(library_load(copy.c_str(), library_from_system_folder), nullptr);
    unlink(below.c_str());
    rmdir(deeper.c_str());
    unlink(copy.c_str());
}

TEST(DynamicLibrary, SystemLibrariesAndNames)
{
    EXPECT_EQ(library_load(nullptr, 0), nullptr);
    ModuleHandle z = library_load("libz.so.1", library_from_system_folder);
    ASSERT_NE(z, nullptr) << pf_last_error();
    const char* (*zlib_version)() = nullptr;
    EXPECT_TRUE(proc_address_get(z, "zlibVersion", &zlib_version));
    EXPECT_EQ(zlib_version()[0], '1');
    // A second load counts; the module stays until the last free.
    ModuleHandle again = library_load("libz.so.1", 0);
    // Both loads yield the same handle, yet each needs its own library_free().
    EXPECT_EQ(again, z);
    library_free(again);
    EXPECT_EQ(module_handle_get("libz.so.1"), z);
    library_free(z);

    // A name too long for the room after the system folder is not tried.
    const std::string long_name(1100, 'a');
    pf_last_error_set(PF_ERROR_SUCCESS);
    EXPECT_EQ(library_load(long_name.c_str(), library_from_system_folder), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILENAME_EXCED_RANGE);
    // An image-resource load cannot be had here.
    EXPECT_EQ(library_load("kxtestlib.dll", library_as_image_resource), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_CALL_NOT_IMPLEMENTED);
    // Libraries without a counterpart are missing, never fatal.
    EXPECT_EQ(library_load("dwmapi.dll", library_from_system_folder), nullptr);
    EXPECT_EQ(library_load("SHCORE.DLL", library_from_system_folder), nullptr);
    EXPECT_FALSE(library_can_load("nosuchlibrary.dll"));
}

TEST(DynamicLibrary, TheWindowsSystemModulesAreBuiltIn)
{
    ASSERT_NE(kernel32_module(), nullptr);
    ASSERT_NE(user32_module(), nullptr);
    ASSERT_NE(gdi32_module(), nullptr);
    // The name is matched without its extension and in upper case, and gives the same handle as
    // the accessor.
    EXPECT_EQ(module_handle_get("KERNEL32"), kernel32_module());
    EXPECT_EQ(library_load("kernel32.dll", library_from_system_folder), kernel32_module());
    EXPECT_TRUE(library_free(kernel32_module())); // always loaded

    // Loaded, yet no entry point can be had from them by name: the optional
    // ones are missing, and the slot says so.
    int marker = 0;
    void* move_file = &marker;
    EXPECT_FALSE(proc_address_get(kernel32_module(), "MoveFileExW", &move_file));
    EXPECT_EQ(move_file, nullptr);
    EXPECT_EQ(pf_last_error(), 127u);

    // Not under Wine.
    void* wine_get_version = nullptr;
    EXPECT_FALSE(proc_address_get(module_handle_get("ntdll.dll"), "wine_get_version", &wine_get_version));

    DllVersionInfo info;
    // The pattern fills the structure with non-zero bytes, so the zeros below show that
    // shell32_version() clears it even when it reports failure.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(shell32_version(info));
    EXPECT_EQ(info.size, 0u);
    EXPECT_EQ(info.major, 0u);
    EXPECT_EQ(info.platform, 0u);
}

TEST(DynamicLibrary, TheProgramsOwnPath)
{
    char16_t path[1024];
    const int n = app_module_file_name_w(path);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path[0], u'/');
    // The returned length leaves out the terminator, so path[n] is the terminating zero.
    EXPECT_EQ(path[n], 0);
    // This ties the test to the executable's name: renaming the test program requires a change
    // here.
    const std::u16string tail = u"core_tests";
    EXPECT_EQ(std::u16string(path, n).substr(n - tail.size()), tail);
    EXPECT_NE(app_module(), nullptr);
}

// --- Entry-point tables ---

int (*g_fn_a)() = nullptr;
int (*g_fn_b)() = nullptr;
int (*g_fn_c)() = nullptr;

TEST(ProcTable, BindsEachRowAndReportsOnlyRequiredOnes)
{
    ModuleHandle m = library_load("kxtestlib.dll", 0);
    ASSERT_NE(m, nullptr);
    // A row holds an export name, the address of the pointer to fill and a flag word; a row with a
    // null name ends the table. The pointers are globals shared by the ProcTable tests, so a test
    // must not rely on their initial values.
    const ProcEntry all_optional[] = {
        {"kx_test_answer", &g_fn_a, 1},
        {"SQLFetch", &g_fn_b, 1},
        {"SQLDriverConnect", &g_fn_c, 1},
        {nullptr, nullptr, 0},
    };
    EXPECT_TRUE(proc_table_bind(m, all_optional));
    EXPECT_EQ(g_fn_a(), 42);
    EXPECT_EQ(g_fn_b, nullptr);
    EXPECT_EQ(g_fn_c, nullptr);

    // Only the low byte of the word says optional.
    const ProcEntry required[] = {
        {"kx_test_answer", &g_fn_a, 0},
        {"SQLFetch", &g_fn_b, 0x101},
        {nullptr, nullptr, 0},
    };
    EXPECT_TRUE(proc_table_bind(m, required));
    const ProcEntry missing_required[] = {
        {"kx_test_answer", &g_fn_a, 1},
        {"SQLFetch", &g_fn_b, 0x100},
        {nullptr, nullptr, 0},
    };
    EXPECT_FALSE(proc_table_bind(m, missing_required));
    EXPECT_NE(g_fn_a, nullptr); // the rows that exist are bound all the same

    // A null module clears every slot; only required rows make it fail.
    EXPECT_TRUE(proc_table_bind(nullptr, all_optional));
    EXPECT_EQ(g_fn_a, nullptr);
    // This fails because the first row, flagged 0, is required and a null module can supply
    // nothing.
    EXPECT_FALSE(proc_table_bind(nullptr, required));

    // Binding again gives proc_table_clear() a non-null pointer to reset, and leaves no pointer
    // into the library when it is freed below.
    EXPECT_TRUE(proc_table_bind(m, all_optional));
    proc_table_clear(all_optional);
    EXPECT_EQ(g_fn_a, nullptr);

    const ProcEntry empty[] = {{nullptr, nullptr, 0}};
    EXPECT_TRUE(proc_table_bind(m, empty));
    library_free(m);
}

TEST(ProcTable, AMissingLibraryLeavesEveryPointerNull)
{
    // The database layer binds unixODBC the same way; when the driver
    // manager is not installed the pointers stay null and the start goes on.
    DynamicLibrary odbc;
    const bool loaded = odbc.load("odbc32.dll", library_from_system_folder);
    // The pointer starts non-null, so without a driver manager bind_table() itself must clear it.
    // The test holds on machines with or without the library: the final check compares the pointer
    // with the outcome of the load.
    g_fn_a = reinterpret_cast<int (*)()>(&std::abort);
    const ProcEntry table[] = {{"SQLFetch", &g_fn_a, 1}, {nullptr, nullptr, 0}};
    EXPECT_TRUE(odbc.bind_table(table));
    EXPECT_EQ(g_fn_a != nullptr, loaded);
}

// --- Resources ---

TEST(Resource, EmbeddedResourcesAreFoundByNumberAndName)
{
    uint32_t size = 0;
    const void* data = resource_load(app_module(), 101, "BINARY", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(std::memcmp(data, "Resource one\r\n", 14), 0);
    // A null module stands for the program itself, the type name ignores case, and the size
    // pointer may be null. The same address comes back for the same resource.
    EXPECT_EQ(resource_load(nullptr, 101, "binary", nullptr), data); // case and module
    EXPECT_EQ(resource_load(app_module(), 102, "BINARY", &size), nullptr);
    // The size still held 14 from the first call, so a failed lookup must reset it.
    EXPECT_EQ(size, 0u);

    ResourceHandle named = resource_find(nullptr, "skin.default", "BINARY");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(resource_size(nullptr, named), 11u);
    // The data begins with a zero byte, so it is compared by length and not as a string: four raw
    // bytes plus the seven of " binary" make 11.
    EXPECT_EQ(std::memcmp(resource_data(nullptr, named), "\x00\x01\x02\xff binary", 11), 0);
    // The type is part of the key: the same name under another type is not found.
    EXPECT_EQ(resource_find(nullptr, "skin.default", "ICON"), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Resource, EdgeCases)
{
    // 70000 lies above 65535, the largest 16-bit resource number.
    EXPECT_EQ(resource_find_id(app_module(), 70000, "BINARY"), nullptr);
    EXPECT_EQ(resource_data(app_module(), nullptr), nullptr);
    EXPECT_EQ(resource_size(app_module(), nullptr), 0u);
    // Only the program holds resources.
    EXPECT_EQ(resource_find_id(kernel32_module(), 101, "BINARY"), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_RESOURCE_DATA_NOT_FOUND);
    EXPECT_TRUE(is_zero(0));
    EXPECT_FALSE(is_zero(0x80000000u));
}

// --- GlobalBlock ---

TEST(GlobalBlock, FreesOnlyWhatItOwns)
{
    GlobalBlock owned;
    // The block is filled in by hand; not_owned keeps its default, which lets free() release the
    // memory and reset both fields.
    owned.handle = pf_global_alloc(64);
    owned.size = 64;
    ASSERT_NE(owned.handle, nullptr);
    std::memset(pf_global_lock(owned.handle), 'x', 64);
    owned.free();
    EXPECT_EQ(owned.handle, nullptr);
    EXPECT_EQ(owned.size, 0u);

    pf_global* foreign = pf_global_alloc(8);
    {
        GlobalBlock borrowed;
        borrowed.handle = foreign;
        borrowed.size = 8;
        // This must be set before the scope ends, or the destructor would free memory that is
        // still used below.
        borrowed.not_owned = 1;
    } // its destructor leaves the block alone
    EXPECT_EQ(pf_global_size(foreign), 8u);
    // Null signals success here, so the block was still valid and is released exactly once.
    EXPECT_EQ(pf_global_free(foreign), nullptr);
}

} // namespace
