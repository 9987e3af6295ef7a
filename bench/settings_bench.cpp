// The framework settings against python3's configparser on the same
// settings.ini: all 125 catalogue settings loaded 1,000 times, and saved
// 1,000 times.
//
// - Load: ours parses the file (INI_File) and loads every setting into the
//   table (settings_load_all: decoded and converted to its type).
//   configparser (RawConfigParser, keys kept in their own case) reads the file and
//   converts every value to the setting's type (bool, int, float, str).
// - Save: every round gives every setting another value (alternately its
//   default and a changed one, so each round really changes the file).
//   Ours writes each setting through the store (setting_write: compare with
//   the stored text, write; no broadcast), which is one locked
//   read-modify-write of the file per setting, each replacing the file
//   atomically. configparser reads the file, sets the 125 values and writes
//   the file once per round, through a temporary file, fsync, rename and
//   fsync of the folder, as safe against a crash as ours; and, as a second
//   reference doing what ours does, once per setting (parse, set one
//   value, replace the file).
//
// Python's start-up is left out: the script times its own rounds and the
// benchmark reports that time. The run ends with ours / configparser.
//
// Saving replaces the file 125 times a round, each time syncing the file
// and its folder, so 1,000 rounds take minutes on a disk; the environment
// variable SETTINGS_BENCH_SAVE_ROUNDS sets fewer (both sides alike).

#include "bench/paired_rounds.h"

#include "core/values/kx_var.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_load_rounds = 1000;
int g_save_rounds = 1000;

std::string g_root;   // the bench's own folder: install/, config/, python/
std::string g_python; // the settings.ini configparser works on

const char* const k_script = R"PY(
import configparser, os, sys, time
path, types_path, rounds, what = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
types = dict(line.split() for line in open(types_path))
conv = {'b': lambda v: int(v or 0) != 0, 'i': lambda v: int(v or 0), 'r': lambda v: float(v or 0), 's': str}
def parse():
    cp = configparser.RawConfigParser(interpolation=None, strict=False)
    cp.optionxform = str
    cp.read(path, encoding='latin-1')
    return cp
def changed(key, value):
    t = types[key]
    if t == 'b': return '0' if value == '1' else '1'
    if t == 's': return value + 'x'
    return value + '1'
start = time.perf_counter()
if what == 'load':
    for _ in range(rounds):
        sec = parse()['Korvex']
        values = {k: conv[t](sec.get(k, '')) for k, t in types.items()}
else:
    def replace(cp):
        tmp = path + '.tmp'
        with open(tmp, 'w', encoding='latin-1') as f:
            cp.write(f, space_around_delimiters=False)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
        folder = os.open(os.path.dirname(path), os.O_RDONLY)
        os.fsync(folder)
        os.close(folder)
    base = {k: v for k, v in parse()['Korvex'].items()}
    for r in range(rounds):
        value = lambda k: base.get(k, '') if r % 2 == 0 else changed(k, base.get(k, ''))
        if what == 'save':
            cp = parse()
            for k in types:
                cp['Korvex'][k] = value(k)
            replace(cp)
        else:
            for k in types:
                cp = parse()
                cp['Korvex'][k] = value(k)
                replace(cp)
print(time.perf_counter() - start)
)PY";

void setup()
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/settings-bench-XXXXXX";
    g_root = mkdtemp(tmpl);
    fs::create_directories(g_root + "/install/bin");
    fs::create_directories(g_root + "/install/share/korvex");
    fs::create_directories(g_root + "/config");
    fs::create_directories(g_root + "/python");
    fs::copy_file(std::string(KORVEX_SEED_FOLDER) + "/settings.ini", g_root + "/install/share/korvex/settings.ini");
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    framework_program_folder_set((g_root + "/install/bin").c_str());
    framework_folders_init();
    framework_user_folder_make();
    fs::copy_file(g_root + "/install/share/korvex/settings.ini", settings_ini_path().data);
    g_python = g_root + "/python/settings.ini";
    fs::copy_file(g_root + "/install/share/korvex/settings.ini", g_python);
    setting_define_all();
    settings_reset_all();

    std::ofstream types(g_root + "/python/types");
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        const char t = s->default_value.tag == VAR_BOOLEAN ? 'b'
                       : s->default_value.tag == VAR_INT   ? 'i'
                       : s->default_value.tag == VAR_RATIONAL ? 'r'
                                                              : 's';
        types << s->key << ' ' << t << '\n';
    }
    std::ofstream(g_root + "/python/bench.py") << k_script;
}

// The changed value of a setting, as the script changes it.
Var changed(const Var& v)
{
    switch (v.tag) {
    case VAR_BOOLEAN: return Var(!v.as_bool());
    case VAR_INT: return Var(v.as_int() * 10 + 1);
    case VAR_RATIONAL: {
        String t = String::from_double(v.as_double());
        t.append_cstr("1");
        return Var(std::strtod(t.data, nullptr));
    }
    default: {
        Var out(v.as_string());
        out.text.append_cstr("x");
        return out;
    }
    }
}

double python_seconds(const char* what, int rounds)
{
    const std::string command = "/usr/bin/python3 '" + g_root + "/python/bench.py' '" + g_python + "' '" + g_root +
                                "/python/types' " + std::to_string(rounds) + " " + what;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return 0;
    char line[64] = {};
    const bool ok = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return ok ? std::atof(line) : 0;
}

template <class State>
void BM_OursLoad(State& state)
{
    for (auto _ : state) {
        for (int r = 0; r < k_load_rounds; ++r) {
            INI_File ini;
            ini.load(settings_ini_path().data, 0);
            settings_load_all(ini, SETTINGS_LOAD_DEFAULTS | SETTINGS_LOAD_SKIN_DEFAULTS);
        }
    }
}

template <class State>
void BM_OursSave(State& state)
{
    std::vector<Var> base, other;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        base.push_back(setting_value(id));
        other.push_back(changed(base.back()));
    }
    for (auto _ : state) {
        for (int r = 0; r < g_save_rounds; ++r) {
            const std::vector<Var>& values = r % 2 == 0 ? other : base;
            for (int id = 0; id < SETTING_COUNT; ++id)
                setting_write(id, SETTING_WRITE_NO_BROADCAST, values[static_cast<size_t>(id)]);
        }
    }
}

template <class State>
void BM_ConfigparserLoad(State& state)
{
    for (auto _ : state)
        state.SetIterationTime(python_seconds("load", k_load_rounds));
}

template <class State>
void BM_ConfigparserSave(State& state)
{
    for (auto _ : state)
        state.SetIterationTime(python_seconds("save", g_save_rounds));
}

template <class State>
void BM_ConfigparserSaveEach(State& state)
{
    for (auto _ : state)
        state.SetIterationTime(python_seconds("save_each", g_save_rounds));
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    if (const char* rounds = std::getenv("SETTINGS_BENCH_SAVE_ROUNDS"))
        g_save_rounds = std::max(1, std::atoi(rounds));
    setup();
    std::printf("each round: %d loads, %d saves of the 125 settings\n", k_load_rounds, g_save_rounds);
    register_pair("load all settings", state_side(BM_OursLoad<RoundState>), state_side(BM_ConfigparserLoad<RoundState>),
                  5);
    register_pair("save all settings (one file write a round)", state_side(BM_OursSave<RoundState>),
                  state_side(BM_ConfigparserSave<RoundState>), 3);
    register_pair("save all settings (one file write a setting)", state_side(BM_OursSave<RoundState>),
                  state_side(BM_ConfigparserSaveEach<RoundState>), 3);
    const int rc = run_pairs(argc, argv, "ours / python3 configparser");
    std::filesystem::remove_all(g_root);
    return rc;
}
