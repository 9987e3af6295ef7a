// PlaySound: one sound at a time for the process, played on the caller's
// thread or, asynchronously, on a thread of its own.

#include "platform/registry/pf_registry.h"
#include "platform/runtime/pf_library.h"
#include "platform/sound/pf_sound_internal.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"
#include "platform/threads/pf_helper_thread.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace kx {

namespace {

using sound::PcmFormat;
using sound::StopSignal;

std::atomic<PfSoundResourceFind> g_resource_find{nullptr};

// A sound being played.
struct Job {
    std::vector<uint8_t> image;
    PcmFormat format;
    size_t data_offset = 0;
    uint32_t data_bytes = 0;
    bool loop = false;
    StopSignal stop;
    bool done = false; // under the player's lock
};

struct Player {
    std::mutex lock;
    std::condition_variable finished;
    std::shared_ptr<Job> current;
    std::thread worker; // the thread of an asynchronous sound
};

Player& player()
{
    static Player& p = *new Player;
    return p;
}

bool regular_file(const std::string& path)
{
    struct stat st{};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whole WAV files only; no sound file is anywhere near this big.
constexpr long max_file_bytes = 256L * 1024 * 1024;

bool file_read(const std::string& path, std::vector<uint8_t>& out)
{
    if (!regular_file(path))
        return false;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= max_file_bytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

// The freedesktop sound theme's names for the Windows event sounds.
struct AliasName {
    const char* alias;
    const char* event; // the scheme's event key
    const char* theme; // the theme's sound name
};
constexpr AliasName alias_names[] = {
    {"SystemDefault", ".Default", "bell"},
    {".Default", ".Default", "bell"},
    {"SystemHand", "SystemHand", "dialog-error"},
    {"SystemAsterisk", "SystemAsterisk", "dialog-information"},
    {"SystemExclamation", "SystemExclamation", "dialog-warning"},
    {"SystemQuestion", "SystemQuestion", "dialog-question"},
    {"SystemNotification", "SystemNotification", "dialog-information"},
    {"AppGPFault", "AppGPFault", "dialog-error"},
    {"MenuPopup", "MenuPopup", "menu-popup"},
    {"MenuCommand", "MenuCommand", "menu-click"},
    {"MailBeep", "MailBeep", "message-new-email"},
    {"SystemStart", "SystemStart", "desktop-login"},
    {"SystemExit", "SystemExit", "desktop-logout"},
};

bool same_i(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

std::string scheme_file(const std::string& event)
{
    const std::string key = "AppEvents\\Schemes\\Apps\\.Default\\" + event + "\\.Current";
    std::u16string key_w(key.begin(), key.end()); // the key is ASCII
    HKEY h = 0;
    if (pf_reg_open_key_w(PF_HKEY_CURRENT_USER, key_w.c_str(), PF_KEY_QUERY_VALUE, &h) != 0)
        return {};
    char16_t value[1024] = {};
    uint32_t type = 0;
    uint32_t size = sizeof value - sizeof(char16_t);
    const uint32_t r = pf_reg_query_value_w(h, nullptr, &type, value, &size);
    (void)pf_reg_close_key(h);
    if (r != 0 || (type != PF_REG_SZ && type != PF_REG_EXPAND_SZ))
        return {};
    const std::string path = pf_utf8_string(value);
    return regular_file(path) ? path : std::string();
}

std::string theme_file(const char* name)
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && home[0] == '/')
        folders.push_back(home);
    else if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        folders.push_back(std::string(h) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
    for (size_t at = 0; at <= list.size();) {
        size_t colon = list.find(':', at);
        if (colon == std::string::npos)
            colon = list.size();
        if (colon > at && list[at] == '/')
            folders.push_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    for (const std::string& f : folders) {
        const std::string path = f + "/sounds/freedesktop/stereo/" + name + ".wav";
        if (regular_file(path))
            return path;
    }
    return {};
}

std::string alias_file(const std::string& alias)
{
    for (const AliasName& a : alias_names)
        if (same_i(alias, a.alias)) {
            std::string path = scheme_file(a.event);
            return path.empty() ? theme_file(a.theme) : path;
        }
    return alias.empty() ? std::string() : scheme_file(alias);
}

bool resource_id(const void* sound) { return reinterpret_cast<uintptr_t>(sound) <= 0xFFFF; }

// The sound's WAVE image, by the flags; false when it cannot be had.
bool sound_image(const void* sound, pf_module* module, uint32_t flags, std::vector<uint8_t>& out)
{
    if ((flags & PF_SND_RESOURCE) == PF_SND_RESOURCE) {
        if (module && module != pf_program_module())
            return false;
        const PfSoundResourceFind find = g_resource_find.load();
        if (!find)
            return false;
        uint32_t size = 0;
        const void* data = resource_id(sound)
                               ? find(nullptr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sound)), &size)
                               : find(static_cast<const char16_t*>(sound), 0, &size);
        if (!data || !size)
            return false;
        out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return true;
    }
    if (flags & PF_SND_MEMORY) {
        // The image's own RIFF header says how long it is.
        const auto* p = static_cast<const uint8_t*>(sound);
        if (std::memcmp(p, "RIFF", 4) != 0)
            return false;
        const uint32_t riff = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
        if (riff > static_cast<uint32_t>(max_file_bytes))
            return false;
        out.assign(p, p + 8 + riff);
        return true;
    }
    const std::string text = pf_utf8_string(static_cast<const char16_t*>(sound));
    if (flags & PF_SND_ALIAS)
        return file_read(alias_file(text), out);
    if (flags & PF_SND_FILENAME)
        return file_read(text, out);
    const std::string aliased = alias_file(text);
    return file_read(aliased.empty() ? text : aliased, out);
}

void gains_of_mapper(const void*, float& left, float& right)
{
    uint32_t volume = 0xFFFFFFFF;
    (void)pf_wave_out_get_volume(PF_WAVE_MAPPER, &volume);
    const float master = sound::endpoint_volume(sound::default_device_name());
    left = master * static_cast<float>(volume & 0xFFFF) / 65535.0f;
    right = master * static_cast<float>(volume >> 16) / 65535.0f;
}

// The device is opened by the caller, so that what plays is known when the
// call returns, asynchronous or not.
std::unique_ptr<sound::Sink> job_open(const Job& job)
{
    std::unique_ptr<sound::Sink> sink = sound::sink_open(sound::default_device_name(), job.format);
    sound::played_record(sink->name(), job.format, job.data_bytes);
    return sink;
}

void job_play(Job& job, sound::Sink& sink)
{
    const uint8_t* samples = job.image.data() + job.data_offset;
    bool ok = true;
    do {
        ok = sound::sink_play(sink, job.format, samples, job.data_bytes, job.stop, gains_of_mapper, nullptr);
        if (ok && job.loop && !sink.paced())
            job.stop.wait(-1); // a device that takes no time: the loop lasts until stopped
    } while (ok && job.loop && !job.stop.requested());
    sink.finish(ok && !job.stop.requested());
}

void job_end(const std::shared_ptr<Job>& job)
{
    Player& p = player();
    {
        std::lock_guard<std::mutex> g(p.lock);
        job->done = true;
        if (p.current == job)
            p.current.reset();
    }
    p.finished.notify_all();
}

// Stops the sound that plays and waits until it has let go of the device.
void stop_current()
{
    Player& p = player();
    std::unique_lock<std::mutex> g(p.lock);
    if (std::shared_ptr<Job> job = p.current) {
        job->stop.request();
        p.finished.wait(g, [&] { return job->done; });
    }
    if (p.worker.joinable() && p.worker.get_id() != std::this_thread::get_id()) {
        std::thread t = std::move(p.worker);
        g.unlock();
        t.join();
    }
}

} // namespace

void pf_sound_resource_find_set(PfSoundResourceFind find) { g_resource_find.store(find); }

size_t pf_sound_alias_file(const char16_t* alias, char* out, size_t size)
{
    if (!alias || !out || !size)
        return 0;
    const std::string path = alias_file(pf_utf8_string(alias));
    if (path.empty() || path.size() + 1 > size)
        return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return path.size();
}

bool pf_sound_is_playing()
{
    std::lock_guard<std::mutex> g(player().lock);
    return player().current != nullptr;
}

bool pf_play_sound_w(const void* sound, pf_module* module, uint32_t flags)
{
    if (!sound || (flags & PF_SND_PURGE)) {
        stop_current();
        return true;
    }
    if ((flags & PF_SND_NOSTOP) && pf_sound_is_playing())
        return false;
    if (!(flags & (PF_SND_MEMORY | PF_SND_RESOURCE)) && resource_id(sound))
        return false; // a text that is no pointer

    auto job = std::make_shared<Job>();
    bool ok = sound_image(sound, module, flags, job->image) &&
              sound::wave_image_parse(job->image.data(), job->image.size(), job->format, job->data_offset,
                                      job->data_bytes);
    if (!ok && !(flags & PF_SND_NODEFAULT)) {
        job->image.clear();
        ok = file_read(alias_file("SystemDefault"), job->image) &&
             sound::wave_image_parse(job->image.data(), job->image.size(), job->format, job->data_offset,
                                     job->data_bytes);
    }
    if (!ok)
        return false;
    job->loop = (flags & PF_SND_LOOP) != 0;
    const bool async = (flags & (PF_SND_ASYNC | PF_SND_LOOP)) != 0;

    Player& p = player();
    {
        std::unique_lock<std::mutex> g(p.lock);
        // Whatever plays stops first; a caller that started a sound while
        // this one waited is stopped too, so the last call wins.
        for (;;) {
            if (std::shared_ptr<Job> other = p.current) {
                other->stop.request();
                p.finished.wait(g, [&] { return other->done; });
            } else if (p.worker.joinable()) {
                std::thread t = std::move(p.worker);
                g.unlock();
                t.join();
                g.lock();
            } else {
                break;
            }
        }
        p.current = job;
        if (async) {
            try {
                std::shared_ptr<sound::Sink> sink = job_open(*job);
                p.worker = pf_helper_thread("kx-sound", [job, sink] {
                    job_play(*job, *sink);
                    job_end(job);
                });
            } catch (const std::system_error&) {
                p.current.reset();
                return false;
            }
        }
    }
    if (!async) {
        std::unique_ptr<sound::Sink> sink = job_open(*job);
        job_play(*job, *sink);
        job_end(job);
    }
    return true;
}

} // namespace kx
