// The wave-out device queries and the Core Audio endpoint volume, over the
// output devices of the sound layer.

#include "platform/sound/pf_sound_internal.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"

#include <alsa/version.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace kx {

namespace {

using sound::Device;

// waveOutSetVolume's values by device id (the mapper's included).
std::mutex& volume_lock()
{
    static std::mutex& m = *new std::mutex;
    return m;
}
std::map<uint32_t, uint32_t>& volumes()
{
    static auto& v = *new std::map<uint32_t, uint32_t>;
    return v;
}

// The device of an id; the mapper is the default device.
bool device_of(uint32_t id, Device& out)
{
    if (id == PF_WAVE_MAPPER) {
        out.name = sound::default_device_name();
        out.description = "Microsoft Sound Mapper";
        return true;
    }
    std::vector<Device> list = sound::devices();
    if (id >= list.size())
        return false;
    out = list[id];
    return true;
}

} // namespace

uint32_t pf_wave_out_get_num_devs() { return static_cast<uint32_t>(sound::devices().size()); }

uint32_t pf_wave_out_get_dev_caps(uint32_t device, PfWaveOutCaps* caps, uint32_t size)
{
    if (!caps || size < sizeof(PfWaveOutCaps))
        return PF_MMSYSERR_INVALPARAM;
    Device d;
    if (!device_of(device, d))
        return PF_MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    caps->mid = 0xFFFF; // MM_UNMAPPED: no registered maker
    caps->pid = 0xFFFF;
    caps->driver_version = SND_LIB_MAJOR << 8 | SND_LIB_MINOR;
    // Cut to 31 bytes, never inside a UTF-8 sequence.
    size_t n = std::min<size_t>(d.description.size(), sizeof caps->name - 1);
    while (n > 0 && n < d.description.size() && (static_cast<uint8_t>(d.description[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(caps->name, d.description.data(), n);
    caps->formats = 0x000FFFFF; // 1M08 to 4S16 at 11.025, 22.05, 44.1, 48 and 96 kHz: ALSA converts
    caps->channels = 2;
    caps->support = PF_WAVECAPS_VOLUME | PF_WAVECAPS_LRVOLUME | PF_WAVECAPS_SAMPLEACCURATE;
    return PF_MMSYSERR_NOERROR;
}

uint32_t pf_wave_out_get_volume(uint32_t device, uint32_t* volume)
{
    if (!volume)
        return PF_MMSYSERR_INVALPARAM;
    if (device != PF_WAVE_MAPPER && device >= pf_wave_out_get_num_devs())
        return PF_MMSYSERR_BADDEVICEID;
    std::lock_guard<std::mutex> g(volume_lock());
    auto it = volumes().find(device);
    *volume = it == volumes().end() ? 0xFFFFFFFF : it->second;
    return PF_MMSYSERR_NOERROR;
}

uint32_t pf_wave_out_set_volume(uint32_t device, uint32_t volume)
{
    if (device != PF_WAVE_MAPPER && device >= pf_wave_out_get_num_devs())
        return PF_MMSYSERR_BADDEVICEID;
    std::lock_guard<std::mutex> g(volume_lock());
    volumes()[device] = volume;
    return PF_MMSYSERR_NOERROR;
}

uint32_t pf_wave_out_message(uint32_t device, uint32_t message, uintptr_t param1, uintptr_t param2)
{
    if (message != PF_DRV_QUERYFUNCTIONINSTANCEID && message != PF_DRV_QUERYFUNCTIONINSTANCEIDSIZE)
        return PF_MMSYSERR_NOTSUPPORTED;
    Device d;
    if (!device_of(device, d))
        return PF_MMSYSERR_BADDEVICEID;
    if (!param1)
        return PF_MMSYSERR_INVALPARAM;
    const std::u16string id = pf_utf16_string(d.name);
    const uint32_t bytes = static_cast<uint32_t>((id.size() + 1) * sizeof(char16_t));
    if (message == PF_DRV_QUERYFUNCTIONINSTANCEIDSIZE) {
        *reinterpret_cast<uint32_t*>(param1) = bytes;
        return PF_MMSYSERR_NOERROR;
    }
    if (param2 < bytes)
        return PF_MMSYSERR_MOREDATA;
    std::memcpy(reinterpret_cast<void*>(param1), id.c_str(), bytes);
    return PF_MMSYSERR_NOERROR;
}

// --- Core Audio ---

namespace {

class EndpointVolume final : public PfObject<PfAudioEndpointVolume> {
public:
    explicit EndpointVolume(std::string device) : device_(std::move(device)) {}
    uint32_t master_volume_level_scalar_get(float* level) override
    {
        if (!level)
            return PF_E_POINTER;
        *level = sound::endpoint_volume(device_);
        return PF_S_OK;
    }
    uint32_t master_volume_level_scalar_set(float level, const PfGuid*) override
    {
        if (!(level >= 0.0f && level <= 1.0f))
            return PF_E_INVALIDARG;
        sound::endpoint_volume_set(device_, level);
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IAUDIOENDPOINTVOLUME ? static_cast<PfAudioEndpointVolume*>(this) : nullptr;
    }

private:
    std::string device_;
};

class MmDevice final : public PfObject<PfMmDevice> {
public:
    explicit MmDevice(std::string device) : device_(std::move(device)) {}
    uint32_t activate(const PfGuid& iid, uint32_t context, void*, void** out) override
    {
        if (!out)
            return PF_E_POINTER;
        *out = nullptr;
        if (!(context & PF_CLSCTX_INPROC_SERVER))
            return PF_REGDB_E_CLASSNOTREG;
        if (iid != PF_IID_IAUDIOENDPOINTVOLUME)
            return PF_E_NOINTERFACE;
        *out = static_cast<PfAudioEndpointVolume*>(new EndpointVolume(device_));
        return PF_S_OK;
    }
    uint32_t id_get(char16_t** out) override
    {
        if (!out)
            return PF_E_POINTER;
        const std::u16string id = pf_utf16_string(device_);
        auto* block = static_cast<char16_t*>(pf_co_task_mem_alloc((id.size() + 1) * sizeof(char16_t)));
        if (!block)
            return PF_E_OUTOFMEMORY;
        std::memcpy(block, id.c_str(), (id.size() + 1) * sizeof(char16_t));
        *out = block;
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMMDEVICE ? static_cast<PfMmDevice*>(this) : nullptr;
    }

private:
    std::string device_;
};

class MmDeviceEnumerator final : public PfObject<PfMmDeviceEnumerator> {
public:
    uint32_t default_audio_endpoint_get(int flow, int role, PfMmDevice** out) override
    {
        if (!out)
            return PF_E_POINTER;
        *out = nullptr;
        if (flow != PF_ERENDER || role < 0 || role > 2)
            return PF_E_NOTFOUND; // no capture endpoints are carried
        *out = new MmDevice(sound::default_device_name());
        return PF_S_OK;
    }
    uint32_t device_get(const char16_t* id, PfMmDevice** out) override
    {
        if (!out || !id)
            return PF_E_POINTER;
        *out = nullptr;
        size_t n = 0;
        while (id[n])
            ++n;
        std::string name(n * 3 + 1, '\0');
        name.resize(pf_utf16_to_utf8(id, n, name.data(), name.size()));
        for (const Device& d : sound::devices())
            if (d.name == name) {
                *out = new MmDevice(name);
                return PF_S_OK;
            }
        if (name == sound::default_device_name()) {
            *out = new MmDevice(name);
            return PF_S_OK;
        }
        return PF_E_NOTFOUND;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_IMMDEVICEENUMERATOR ? static_cast<PfMmDeviceEnumerator*>(this) : nullptr;
    }
};

uint32_t enumerator_make(const PfGuid& iid, void** out)
{
    auto* e = new MmDeviceEnumerator;
    const uint32_t r = e->query(iid, out);
    e->release();
    return r;
}

} // namespace

void pf_core_audio_register()
{
    (void)pf_com_class_register(PF_CLSID_MMDEVICEENUMERATOR, enumerator_make);
}

} // namespace kx
