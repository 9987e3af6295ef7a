// Tree data at size: a payload of about 100,000 branches (316 branches of
// 316 under one, each with a few bytes of data).
//
// Reading: the payload file read and pasted into an empty tree, against
// python3's struct module walking the same file. Writing: the tree of that
// shape built and its payload written to a file, against python3 packing
// the same records with struct (every branch unfurled, as a tree that does
// not collapse keeps them). Both sides run as whole processes
// (bench/process_runs.h), ours being this program started again with
// --tool; the python side is a sanity anchor for the order of magnitude,
// and its output is checked to match ours byte for byte once.
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "controls/tree/kx_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

constexpr int k_fan = 316;

const char* k_python = R"PY(
import struct, sys
def read(path):
    b = open(path, 'rb').read()
    magic, count = struct.unpack_from('<II', b, 0)
    assert magic == 0x4F9BC281 and count == 1
    pos = 8
    todo = [1]
    n = 0
    while todo:
        if todo[-1] == 0:
            todo.pop(); continue
        todo[-1] -= 1
        flags, ln = struct.unpack_from('<II', b, pos); pos += 8
        name = b[pos:pos + ln].decode('utf-16-le'); pos += ln
        dl, = struct.unpack_from('<I', b, pos); pos += 4
        data = b[pos:pos + dl]; pos += dl
        kids, = struct.unpack_from('<I', b, pos); pos += 4
        n += 1
        if kids: todo.append(kids)
    assert pos == len(b)
    return n
def rec(out, name, data, kids):
    n = name.encode('utf-16-le')
    out.append(struct.pack('<II', 0x40020000, len(n))); out.append(n)
    out.append(struct.pack('<I', len(data))); out.append(data)
    out.append(struct.pack('<I', kids))
def write(path, fan):
    out = [struct.pack('<II', 0x4F9BC281, 1)]
    rec(out, 'Root', b'', fan)
    for i in range(fan):
        rec(out, 'Folder %d' % i, b'', fan)
        for j in range(fan):
            rec(out, 'Message %d' % j, struct.pack('<I', i * fan + j), 0)
    open(path, 'wb').write(b''.join(out))
if sys.argv[1] == 'read':
    print(read(sys.argv[2]))
else:
    write(sys.argv[2], int(sys.argv[3]))
)PY";

std::string folder()
{
    static std::string dir;
    if (dir.empty()) {
        char t[] = "/tmp/tree_data_bench_XXXXXX";
        dir = mkdtemp(t) ? t : "/tmp";
    }
    return dir;
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void tree_build(TreeControl& t)
{
    TreeControlBranch* root = t.branch_add_w(u"Root", nullptr, 0);
    for (int i = 0; i < k_fan; ++i) {
        const std::string f = "Folder " + std::to_string(i);
        TreeControlBranch* folder_b = t.branch_add(f.c_str(), root, 0);
        for (int j = 0; j < k_fan; ++j) {
            const std::string m = "Message " + std::to_string(j);
            TreeControlBranch* b = t.branch_add(m.c_str(), folder_b, 0);
            const uint32_t v = uint32_t(i * k_fan + j);
            b->data.assign(reinterpret_cast<const char*>(&v), 4);
        }
    }
}

int tool_write(const char* path)
{
    TreeControl t;
    tree_build(t);
    std::string out;
    t.data_write(t.main.at(0), out);
    std::ofstream(path, std::ios::binary) << out;
    return 0;
}

int tool_read(const char* path)
{
    TreeControl t;
    const std::string bytes = file_bytes(path);
    TreeControlBranch* root = nullptr;
    if (!t.data_paste(nullptr, bytes, 0, &root) || !root)
        return 1;
    std::printf("%d\n", root->descendants_count() + 1);
    return 0;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    if (tool_mode(argc, argv)) {
        if (argc == 3 && std::strcmp(argv[0], "write") == 0)
            return tool_write(argv[1]);
        if (argc == 2 && std::strcmp(argv[0], "read") == 0)
            return tool_read(argv[1]);
        return 2;
    }
    pair_rounds_parse(argc, argv);
    const std::string dir = folder();
    const std::string py = dir + "/tree_data.py", ours_file = dir + "/ours.bin", theirs_file = dir + "/theirs.bin";
    std::ofstream(py) << k_python;
    // Once: both writers give the same bytes, and both readers count them.
    if (!process_run(tool_args({"write", ours_file, "x"})).ok() ||
        !process_run({"python3", py, "write", theirs_file, std::to_string(k_fan)}).ok() ||
        file_bytes(ours_file) != file_bytes(theirs_file)) {
        std::fprintf(stderr, "tree_data_bench: the writers disagree\n");
        return 1;
    }
    const std::string count_ours = dir + "/count_ours.txt", count_theirs = dir + "/count_theirs.txt";
    process_run(tool_args({"read", ours_file}), count_ours.c_str());
    process_run({"python3", py, "read", ours_file}, count_theirs.c_str());
    if (file_bytes(count_ours) != file_bytes(count_theirs) || file_bytes(count_ours).empty()) {
        std::fprintf(stderr, "tree_data_bench: the readers disagree\n");
        return 1;
    }
    pair_note("branches in the payload: " + file_bytes(count_ours).substr(0, file_bytes(count_ours).size() - 1) +
              ", bytes: " + std::to_string(file_bytes(ours_file).size()));
    register_pair("100,000-branch payload read into a tree / python3 struct (processes)",
                  [&] { return process_seconds(tool_args({"read", ours_file})); },
                  [&] { return process_seconds({"python3", py, "read", ours_file}); }, 11);
    register_pair("100,000-branch tree built and written / python3 struct.pack (processes)",
                  [&] { return process_seconds(tool_args({"write", ours_file, "x"})); },
                  [&] { return process_seconds({"python3", py, "write", theirs_file, std::to_string(k_fan)}); }, 11);
    const int rc = run_pairs(argc, argv, "Tree data: ours / reference time ratio");
    std::filesystem::remove_all(dir);
    return rc;
}
