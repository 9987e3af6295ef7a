#pragma once
// A desktop of a test's own for the association tests: XDG_DATA_HOME and
// XDG_CONFIG_HOME point at new folders (so desktop entries, the MIME
// database, mimeapps.list and the registry start empty), and the variables
// that make xdg-mime talk to a particular desktop are cleared, so it uses
// its generic mode, which reads and writes mimeapps.list. Everything comes
// back when the keeper goes. The system's data folders stay, so the
// standard MIME types are known.

#include "platform/runtime/pf_process.h"
#include "tests/support/test_world.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_world {

class DesktopWorld {
public:
    DesktopWorld()
    {
        for (const char* name : k_cleared)
            keep(name);
        keep("XDG_DATA_HOME");
        keep("XDG_CONFIG_HOME");
        for (const char* name : k_cleared)
            unsetenv(name);
        data = temp_folder("desk-data");
        config = temp_folder("desk-config");
        if (!data.empty() && !config.empty()) {
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        }
    }
    ~DesktopWorld()
    {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    DesktopWorld(const DesktopWorld&) = delete;
    DesktopWorld& operator=(const DesktopWorld&) = delete;

    bool ready() const { return !data.empty() && !config.empty(); }

    // Runs a program (no shell): its standard output; the exit status in
    // *code (-1 when it could not be started).
    static std::string run(const std::vector<std::string>& argv, int* code = nullptr)
    {
        std::vector<const char*> args;
        for (const std::string& a : argv)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        std::string out(65536, '\0');
        size_t length = 0;
        int status = -1;
        if (!kx::pf_process_output(args.data(), nullptr, out.data(), out.size(), &length, &status))
            status = -1;
        out.resize(length < out.size() ? length : out.size());
        if (code)
            *code = status;
        return out;
    }

    // The first line `xdg-mime query default type` answers.
    static std::string default_of(const std::string& type)
    {
        std::string out = run({"xdg-mime", "query", "default", type});
        const size_t end = out.find('\n');
        return end == std::string::npos ? out : out.substr(0, end);
    }

    // An application of the test's: <data>/applications/<id> whose Exec
    // runs program, listed for the types; made the types' default when asked.
    void add_application(const std::string& id, const std::string& name, const std::string& program,
                         const std::string& types, bool as_default) const
    {
        run({"mkdir", "-p", data + "/applications"});
        std::ofstream(data + "/applications/" + id) << "[Desktop Entry]\nType=Application\nName=" << name
                                                    << "\nExec=" << program << " %f\nMimeType=" << types << "\n";
        if (as_default) {
            std::stringstream list(types);
            std::string type;
            while (std::getline(list, type, ';'))
                if (!type.empty())
                    run({"xdg-mime", "default", id, type});
        }
    }

    // desktop-file-validate's verdict: "" when the file passes, else what
    // it said.
    static std::string validate(const std::string& path)
    {
        int code = 0;
        const std::string out = run({"desktop-file-validate", path}, &code);
        if (code == 0 && out.find("error:") == std::string::npos)
            return {};
        return out.empty() ? "exit " + std::to_string(code) : out;
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string data;
    std::string config;

private:
    static constexpr const char* k_cleared[] = {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                                "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "XDG_MENU_PREFIX"};

    void keep(const char* name)
    {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, std::make_pair(v != nullptr, v ? std::string(v) : std::string()));
    }

    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

} // namespace test_world
