#pragma once
// A world of the client's own for one test: its settings folder
// ($XDG_CONFIG_HOME) and data folder ($XDG_DATA_HOME) fresh and empty, the
// portable flag off, and the client's folders and the user's key chosen
// anew inside it (they are kept per process otherwise).

#include "client/data_folder.h"
#include "client/user_key.h"
#include "core/runtime/kx_product.h"

#include "tests/support/test_world.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace client_test {

class ClientWorld {
public:
    std::string root;
    std::string config; // $XDG_CONFIG_HOME
    std::string data;   // $XDG_DATA_HOME
    std::string client; // the client's data folder

    ClientWorld()
    {
        root = test_world::temp_folder("ostrel-client-");
        config = root + "/config";
        data = root + "/data";
        ::mkdir(config.c_str(), 0700);
        ::mkdir(data.c_str(), 0700);
        save("XDG_CONFIG_HOME", config_had_, config_saved_);
        save("XDG_DATA_HOME", data_had_, data_saved_);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        kx::product_info.portable = 0;
        forget();
        client = data + "/Quorvanta/Email Client";
    }
    ~ClientWorld()
    {
        restore("XDG_CONFIG_HOME", config_had_, config_saved_);
        restore("XDG_DATA_HOME", data_had_, data_saved_);
        kx::product_info.portable = 0;
        ostrel::client_program_folder_set(nullptr);
        forget();
        if (!root.empty())
            (void)std::system(("rm -rf '" + root + "'").c_str());
    }
    ClientWorld(const ClientWorld&) = delete;
    ClientWorld& operator=(const ClientWorld&) = delete;

    static void forget()
    {
        ostrel::client_data_folder_forget();
        ostrel::client_user_key_forget();
    }

private:
    static void save(const char* name, bool& had, std::string& saved)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        if (v)
            saved = v;
    }
    static void restore(const char* name, bool had, const std::string& saved)
    {
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }
    bool config_had_ = false, data_had_ = false;
    std::string config_saved_, data_saved_;
};

inline std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void bytes_put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline unsigned mode_of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFFu;
}

inline std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string u32le(uint32_t v)
{
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

} // namespace client_test
