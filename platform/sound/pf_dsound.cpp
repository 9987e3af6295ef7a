// DirectSound: the device object and secondary buffers, each playing on a
// thread of its own through the device's sink.

#include "platform/sound/pf_dsound.h"
#include "platform/sound/pf_sound_internal.h"
#include "platform/threads/pf_helper_thread.h"

#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace kx {

namespace {

using sound::PcmFormat;

class SoundBuffer final : public PfObject<PfDirectSoundBuffer8> {
public:
    SoundBuffer(std::string device, const PcmFormat& format, uint32_t flags, uint32_t bytes)
        : device_(std::move(device)), format_(format), flags_(flags), data_(bytes, 0)
    {
        std::fill(data_.begin(), data_.end(), silence());
    }
    ~SoundBuffer() override { halt(); }

    uint32_t lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes, void** second,
                  uint32_t* second_bytes, uint32_t flags) override
    {
        if (!first || !first_bytes)
            return PF_E_INVALIDARG;
        if (flags & PF_DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = static_cast<uint32_t>(data_.size());
        }
        if (offset >= data_.size() || bytes == 0 || bytes > data_.size())
            return PF_E_INVALIDARG;
        if (lost_.load())
            return PF_DSERR_BUFFERLOST;
        // The region wraps at the buffer's end into a second part.
        const uint32_t head = std::min<uint32_t>(bytes, static_cast<uint32_t>(data_.size()) - offset);
        *first = data_.data() + offset;
        *first_bytes = head;
        if (second)
            *second = head < bytes ? data_.data() : nullptr;
        if (second_bytes)
            *second_bytes = bytes - head;
        return PF_S_OK;
    }
    uint32_t unlock(void*, uint32_t, void*, uint32_t) override { return PF_S_OK; }

    uint32_t play(uint32_t, uint32_t, uint32_t flags) override
    {
        if (lost_.load())
            return PF_DSERR_BUFFERLOST;
        std::lock_guard<std::mutex> g(lock_);
        looping_.store((flags & PF_DSBPLAY_LOOPING) != 0);
        if (playing_.load())
            return PF_S_OK;
        if (worker_.joinable())
            worker_.join();
        stop_ = std::make_shared<sound::StopSignal>();
        playing_.store(true);
        // Opened here, so that what plays is known when the call returns.
        std::shared_ptr<sound::Sink> sink = sound::sink_open(device_, format_);
        sound::played_record(sink->name(), format_, data_.size());
        try {
            worker_ = pf_helper_thread("kx-dsound", [this, stop = stop_, sink] { run(*stop, *sink); });
        } catch (const std::system_error&) {
            playing_.store(false);
            return PF_E_OUTOFMEMORY;
        }
        return PF_S_OK;
    }
    uint32_t stop() override
    {
        halt();
        return PF_S_OK;
    }
    uint32_t volume_set(int32_t volume) override
    {
        if (!(flags_ & PF_DSBCAPS_CTRLVOLUME))
            return PF_DSERR_INVALIDCALL;
        if (volume < PF_DSBVOLUME_MIN || volume > PF_DSBVOLUME_MAX)
            return PF_E_INVALIDARG;
        volume_.store(volume);
        return PF_S_OK;
    }
    uint32_t volume_get(int32_t* volume) override
    {
        if (!volume)
            return PF_E_INVALIDARG;
        if (!(flags_ & PF_DSBCAPS_CTRLVOLUME))
            return PF_DSERR_INVALIDCALL;
        *volume = volume_.load();
        return PF_S_OK;
    }
    uint32_t status_get(uint32_t* status) override
    {
        if (!status)
            return PF_E_INVALIDARG;
        *status = 0;
        if (lost_.load())
            *status |= PF_DSBSTATUS_BUFFERLOST;
        if (playing_.load())
            *status |= PF_DSBSTATUS_PLAYING | (looping_.load() ? PF_DSBSTATUS_LOOPING : 0);
        return PF_S_OK;
    }
    uint32_t current_position_get(uint32_t* play, uint32_t* write) override
    {
        const uint32_t at = position_.load();
        if (play)
            *play = at;
        if (write)
            *write = at;
        return PF_S_OK;
    }
    uint32_t current_position_set(uint32_t position) override
    {
        if (position >= data_.size())
            return PF_E_INVALIDARG;
        position_.store(position - position % format_.block_align);
        return PF_S_OK;
    }
    uint32_t restore() override
    {
        if (lost_.exchange(false))
            std::fill(data_.begin(), data_.end(), silence());
        return PF_S_OK;
    }

    void lose()
    {
        halt();
        lost_.store(true);
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IDIRECTSOUNDBUFFER8 || iid == PF_IID_IDIRECTSOUNDBUFFER
                   ? static_cast<PfDirectSoundBuffer8*>(this)
                   : nullptr;
    }

private:
    // 128 is the 8-bit zero.
    uint8_t silence() const { return !format_.is_float && format_.bits == 8 ? uint8_t{128} : uint8_t{0}; }

    static void gains(const void* self, float& left, float& right)
    {
        const auto* b = static_cast<const SoundBuffer*>(self);
        // Hundredths of a decibel to an amplitude factor.
        const float g = static_cast<float>(std::pow(10.0, b->volume_.load() / 2000.0));
        left = right = g * sound::endpoint_volume(b->device_);
    }

    void run(sound::StopSignal& stop, sound::Sink& sink)
    {
        bool ok = true;
        while (ok && !stop.requested()) {
            const uint32_t at = position_.load();
            ok = sound::sink_play(sink, format_, data_.data() + at, data_.size() - at, stop, gains, this);
            if (!ok)
                break;
            position_.store(0);
            if (!looping_.load())
                break;
            if (!sink.paced())
                stop.wait(-1); // a device that takes no time: loop until stopped
        }
        sink.finish(ok && !stop.requested());
        playing_.store(false);
    }

    // Stops the playing thread and waits for it.
    void halt()
    {
        std::lock_guard<std::mutex> g(lock_);
        if (stop_)
            stop_->request();
        if (worker_.joinable())
            worker_.join();
        playing_.store(false);
    }

    std::string device_;
    PcmFormat format_;
    uint32_t flags_;
    std::vector<uint8_t> data_;
    std::mutex lock_; // guards the worker and its stop signal
    std::thread worker_;
    std::shared_ptr<sound::StopSignal> stop_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> looping_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int32_t> volume_{0};
    std::atomic<uint32_t> position_{0};
};

class DirectSound final : public PfObject<PfDirectSound8> {
public:
    explicit DirectSound(std::string device) : device_(std::move(device)) {}

    uint32_t cooperative_level_set(HWND window, uint32_t level) override
    {
        if (!window || level < PF_DSSCL_NORMAL || level > PF_DSSCL_WRITEPRIMARY)
            return PF_E_INVALIDARG;
        window_ = window;
        level_ = level;
        return PF_S_OK;
    }

    uint32_t sound_buffer_create(const PfDsBufferDesc* desc, PfUnknown** out, PfUnknown* outer) override
    {
        if (!out)
            return PF_E_INVALIDARG;
        *out = nullptr;
        if (outer)
            return PF_CLASS_E_NOAGGREGATION;
        if (!desc || desc->size != sizeof(PfDsBufferDesc) || (desc->flags & PF_DSBCAPS_PRIMARYBUFFER) ||
            !desc->format || desc->buffer_bytes < 4 || desc->buffer_bytes > 0x0FFFFFFF)
            return PF_E_INVALIDARG;
        const size_t format_bytes = sizeof(PfWaveFormatEx) + desc->format->cb_size;
        PcmFormat format;
        if (!sound::pcm_format_from(desc->format, format_bytes, format))
            return PF_DSERR_BADFORMAT;
        const uint32_t bytes = desc->buffer_bytes - desc->buffer_bytes % format.block_align;
        if (bytes == 0)
            return PF_E_INVALIDARG;
        try {
            *out = static_cast<PfDirectSoundBuffer8*>(new SoundBuffer(device_, format, desc->flags, bytes));
        } catch (const std::bad_alloc&) {
            return PF_E_OUTOFMEMORY;
        }
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IDIRECTSOUND8 ? static_cast<PfDirectSound8*>(this) : nullptr;
    }

private:
    std::string device_;
    // Kept as the device's owner and level; nothing here depends on them.
    [[maybe_unused]] HWND window_ = 0;
    [[maybe_unused]] uint32_t level_ = 0;
};

} // namespace

uint32_t pf_direct_sound_enumerate_a(PfDsEnumCallback callback, void* context)
{
    if (!callback)
        return PF_E_INVALIDARG;
    if (!callback(nullptr, "Primary Sound Driver", "", context))
        return PF_S_OK;
    for (const sound::Device& d : sound::devices())
        if (!callback(&d.guid, d.description.c_str(), d.name.c_str(), context))
            break;
    return PF_S_OK;
}

uint32_t pf_direct_sound_create8(const PfGuid* device, PfDirectSound8** out, PfUnknown* outer)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = nullptr;
    if (outer)
        return PF_CLASS_E_NOAGGREGATION;
    std::string name;
    if (!device || *device == PF_GUID_NULL || *device == PF_DSDEVID_DEFAULTPLAYBACK) {
        name = sound::default_device_name();
    } else {
        for (const sound::Device& d : sound::devices())
            if (d.guid == *device)
                name = d.name;
        if (name.empty())
            return PF_DSERR_NODRIVER;
    }
    *out = new DirectSound(name);
    return PF_S_OK;
}

void pf_direct_sound_buffer_lose(PfDirectSoundBuffer8* buffer)
{
    if (auto* b = dynamic_cast<SoundBuffer*>(buffer))
        b->lose();
}

} // namespace kx
