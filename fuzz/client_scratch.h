#pragma once
// The scratch folder of a fuzz target of the client's files: a fresh
// temporary folder with "in" and "out" in it, where the client's data
// folder and the user's key live too (XDG_CONFIG_HOME and XDG_DATA_HOME
// point into it), so that no input ever reaches the user's own files. It is
// removed when the target ends.

#include "client/data_folder.h"
#include "client/user_key.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostrel {

inline std::string& fuzz_scratch_root()
{
    static std::string root;
    return root;
}

// Makes the folder for the target `name`; aborts when it cannot.
inline const std::string& fuzz_scratch_make(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/' ? tmp : "/tmp") + std::string("/") + name + "-XXXXXX";
    if (!mkdtemp(base.data()))
        std::abort();
    std::string& root = fuzz_scratch_root();
    root = base;
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    (void)std::system(("mkdir -p '" + root + "/in' '" + root + "/out' '" + root + "/config' '" + root + "/data'")
                          .c_str());
    client_data_folder_forget();
    client_user_key_forget();
    std::atexit([] { (void)std::system(("rm -rf '" + fuzz_scratch_root() + "'").c_str()); });
    return root;
}

// Writes the input to `path` whole.
inline void fuzz_file_write(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            (void)std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

} // namespace ostrel
