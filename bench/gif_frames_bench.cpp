// Composing the frames of an animated GIF (gif_frames_decode) against
// ImageMagick's `convert in.gif -coalesce`: 200 frames of 480 x 360, the
// first a whole page, the others smaller pages at moving offsets with every
// disposal, as a screen recording or an animated banner in a message has
// them. Both run as processes on the same file (ours is this program
// started again as a tool: start, read the file, compose every frame), in
// alternating rounds (bench/paired_rounds.h); the peak resident memory of
// each is measured in runs of its own. Goal: ours within 1.5 x.

#include "draw/image/kx_gif_frames.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

std::string magick()
{
    return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "magick";
}

// The GIF, made once in the temporary folder with ImageMagick and gifsicle.
std::string input_path()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/gif_frames_bench";
    const std::string path = dir + "/anim.gif";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string script = "set -e; mkdir -p '" + dir + "'; cd '" + dir + "'; " + magick() +
                         " -seed 1 -size 480x360 plasma:fractal -colors 256 base.gif; ";
    for (int i = 0; i < 8; ++i)
        script += magick() + " -seed " + std::to_string(i + 2) + " -size 160x120 plasma:fractal -colors 200 s" +
                  std::to_string(i) + ".gif; ";
    script += "gifsicle -O0 --loopcount=0 --delay 4 base.gif";
    static const char* const disposals[] = {"none", "background", "previous", "asis"};
    for (int f = 1; f < 200; ++f) {
        const int x = (f * 37) % 320, y = (f * 23) % 240;
        script += std::string(" --disposal ") + disposals[f % 4] + " -p " + std::to_string(x) + "," +
                  std::to_string(y) + " s" + std::to_string(f % 8) + ".gif";
    }
    script += " > anim.gif";
    if (std::system(script.c_str()) != 0)
        return std::string();
    return path;
}

// The tool of ours: gif-frames FILE; exit 0 when every frame composed.
int gif_frames_tool(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[0]) != "gif-frames")
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    String s;
    s.set(bytes.data(), int(bytes.size()));
    AnimatedPicture holder;
    return gif_frames_decode(s, holder) && holder.frames.size() == 200 ? 0 : 1;
}

double run_or_skip(const std::vector<std::string>& args, const char* what)
{
    const ProcessRun r = process_run(args);
    if (!r.ok())
        throw PairSkipped(std::string(what) + " failed");
    return r.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return gif_frames_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    if (std::system("command -v gifsicle >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "gif_frames_bench: gifsicle is not installed\n");
        return 1;
    }
    const std::string input = input_path();
    if (input.empty()) {
        std::fprintf(stderr, "gif_frames_bench: the GIF could not be made\n");
        return 1;
    }
    const std::vector<std::string> ours = tool_args({"gif-frames", input});
    const std::vector<std::string> theirs = {magick(), input, "-coalesce", "null:"};
    register_pair(
        "200 frames of 480x360 (processes)", [ours] { return run_or_skip(ours, "ours"); },
        [theirs] { return run_or_skip(theirs, "convert -coalesce"); }, 7);
    const long ours_kib = process_peak_kib(ours);
    const long theirs_kib = process_peak_kib(theirs);
    pair_note("peak memory: ours " + std::to_string(ours_kib / 1024) + " MiB, convert -coalesce " +
              std::to_string(theirs_kib / 1024) + " MiB");
    return run_pairs(argc, argv, "gif_frames_decode / convert -coalesce (below 1: ours is faster)");
}
