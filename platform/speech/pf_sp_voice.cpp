// SpVoice over espeak-ng, with ALSA as the sound device.

#include "platform/speech/pf_sp_voice.h"

#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"
#include "platform/threads/pf_helper_thread.h"

#include <alsa/asoundlib.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kx {

namespace {

// --- The engine ---
// espeak-ng keeps one synthesiser per process and is not reentrant: it is
// started once, and every synthesis runs under synth_lock.

std::mutex start_lock;
bool start_tried = false;
bool start_ok = false;
int sample_rate = 0;
bool data_folder_given = false;
std::string data_folder;

std::mutex synth_lock;

std::mutex output_lock;
PfVoiceSamples output_hook = nullptr;
void* output_context = nullptr;

bool file_exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

int on_synth(short* samples, int count, espeak_EVENT* events);

// Under start_lock. espeak-ng looks for its data where it was installed
// unless a folder is named; a named folder without the phoneme table is
// data missing (espeak-ng itself would go on to look elsewhere).
bool engine_start()
{
    if (start_tried)
        return start_ok;
    start_tried = true;
    if (data_folder_given) {
        if (!file_exists(data_folder + "/phontab") && !file_exists(data_folder + "/espeak-ng-data/phontab"))
            return false;
        espeak_ng_InitializePath(data_folder.c_str());
    } else {
        espeak_ng_InitializePath(nullptr);
    }
    espeak_ng_ERROR_CONTEXT context = nullptr;
    const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
    espeak_ng_ClearErrorContext(&context);
    if (status != ENS_OK)
        return false;
    // Synchronous: the samples come to on_synth on the speaking thread,
    // which hands them to the sound device itself.
    if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK ||
        espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE) != ENS_OK)
        return false;
    espeak_SetSynthCallback(on_synth);
    sample_rate = espeak_ng_GetSampleRate();
    start_ok = sample_rate > 0;
    return start_ok;
}

// --- The sound device of one text ---

class Output {
public:
    ~Output() { close(false); }
    void write(const int16_t* samples, size_t count)
    {
        {
            std::lock_guard<std::mutex> lock(output_lock);
            if (output_hook) {
                output_hook(output_context, samples, count, static_cast<uint32_t>(sample_rate));
                return;
            }
        }
        if (!tried_) {
            tried_ = true;
            open();
        }
        // Without a device the samples go nowhere: speaking goes on silently.
        while (pcm_ && count > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, count);
            if (n < 0) {
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                    close(false);
                    return;
                }
                continue;
            }
            samples += n;
            count -= static_cast<size_t>(n);
        }
    }
    // played: let the device play out what it holds; else drop it.
    void close(bool played)
    {
        if (pcm_) {
            if (played)
                (void)snd_pcm_drain(pcm_);
            else
                (void)snd_pcm_drop(pcm_);
            (void)snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
        tried_ = false;
    }

private:
    void open()
    {
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return;
        }
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               static_cast<unsigned>(sample_rate), 1, 200000) < 0) {
            (void)snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

    snd_pcm_t* pcm_ = nullptr;
    bool tried_ = false;
};

// --- Sentences ---

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

// A sentence ends after '.', '!' or '?' (with the closing quotes and
// brackets that follow) where a blank or the end of the text comes next.
std::vector<std::string> sentences_of(const char16_t* text)
{
    std::vector<std::string> out;
    size_t n = 0;
    while (text[n])
        ++n;
    size_t start = 0;
    auto add = [&](size_t end) {
        size_t a = start;
        while (a < end && is_space(text[a]))
            ++a;
        if (a < end)
            out.push_back(pf_utf8_string(text + a, end - a));
        start = end;
    };
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != u'.' && text[i] != u'!' && text[i] != u'?')
            continue;
        size_t end = i + 1;
        while (end < n && (text[end] == u'.' || text[end] == u'!' || text[end] == u'?' || text[end] == u'"' ||
                           text[end] == u'\'' || text[end] == u')' || text[end] == u']' || text[end] == 0x201D ||
                           text[end] == 0x2019))
            ++end;
        if (end == n || is_space(text[end])) {
            add(end);
            i = end - 1;
        }
    }
    add(n);
    return out;
}

// --- The voice ---

class Voice final : public PfObject<PfSpVoice> {
public:
    Voice() : worker_(pf_helper_thread("kx-speech", [this] { run(); })) {}

    uint32_t speak(const char16_t* text, uint32_t flags, uint32_t* stream) override
    {
        if (stream)
            *stream = 0;
        if (!text && !(flags & PF_SPF_PURGEBEFORESPEAK))
            return PF_E_INVALIDARG;
        std::vector<std::string> sentences;
        if (text)
            sentences = sentences_of(text);
        std::unique_lock<std::mutex> lock(lock_);
        if (flags & PF_SPF_PURGEBEFORESPEAK) {
            queue_.clear();
            ++purges_;
            // What was dropped counts as spoken for those who wait on it.
            finished_ = status_.last_stream_queued;
            cv_.notify_all();
        }
        if (!text)
            return PF_S_OK;
        const uint32_t number = ++status_.last_stream_queued;
        queue_.push_back(Text{number, std::move(sentences)});
        status_.running_state = PF_SPRS_IS_SPEAKING;
        cv_.notify_all();
        if (stream)
            *stream = number;
        if (!(flags & PF_SPF_ASYNC))
            cv_.wait(lock, [&] { return finished_ >= number || quit_; });
        return PF_S_OK;
    }

    uint32_t pause() override
    {
        std::lock_guard<std::mutex> lock(lock_);
        paused_ = true;
        return PF_S_OK;
    }

    uint32_t resume() override
    {
        std::lock_guard<std::mutex> lock(lock_);
        paused_ = false;
        cv_.notify_all();
        return PF_S_OK;
    }

    uint32_t skip(const char16_t* type, int32_t count, int32_t* skipped) override
    {
        if (skipped)
            *skipped = 0;
        if (!type || std::u16string(type) != u"SENTENCE")
            return PF_E_INVALIDARG;
        std::lock_guard<std::mutex> lock(lock_);
        if (!speaking_)
            return PF_S_OK;
        // Within the text being spoken: back to its first sentence at most,
        // forward to its end at most.
        const int64_t from = skip_requested_ ? skip_to_ : status_.sentence;
        const int64_t to = std::clamp<int64_t>(from + count, 0, static_cast<int64_t>(sentence_count_));
        skip_to_ = static_cast<size_t>(to);
        skip_requested_ = true;
        cv_.notify_all();
        if (skipped)
            *skipped = static_cast<int32_t>(to - from);
        return PF_S_OK;
    }

    uint32_t get_status(PfVoiceStatus* status) override
    {
        if (!status)
            return PF_E_POINTER;
        std::lock_guard<std::mutex> lock(lock_);
        *status = status_;
        return PF_S_OK;
    }

    // The samples of the sentence being spoken: false stops it.
    bool samples(const int16_t* data, int count)
    {
        {
            std::unique_lock<std::mutex> lock(lock_);
            cv_.wait(lock, [&] { return !paused_ || stopping(); });
            if (stopping())
                return false;
        }
        if (data && count > 0)
            output_.write(data, static_cast<size_t>(count));
        return true;
    }

protected:
    ~Voice() override
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
            queue_.clear();
            cv_.notify_all();
        }
        worker_.join();
    }

    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_ISPVOICE ? static_cast<PfSpVoice*>(this) : nullptr;
    }

private:
    struct Text {
        uint32_t stream;
        std::vector<std::string> sentences;
    };

    // Under lock_: the sentence being spoken must end now.
    bool stopping() const { return quit_ || purges_ != purges_at_start_ || skip_requested_; }

    void run()
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_)
                break;
            Text text = std::move(queue_.front());
            queue_.pop_front();
            speaking_ = true;
            purges_at_start_ = purges_;
            status_.current_stream = text.stream;
            sentence_count_ = text.sentences.size();
            size_t i = 0;
            while (i < text.sentences.size() && !quit_ && purges_ == purges_at_start_) {
                status_.sentence = static_cast<uint32_t>(i);
                lock.unlock();
                const bool spoken = say(text.sentences[i]);
                lock.lock();
                if (skip_requested_) {
                    i = skip_to_;
                    skip_requested_ = false;
                    continue;
                }
                if (!spoken)
                    status_.last_result = PF_E_FAIL;
                ++i;
            }
            const bool whole = !quit_ && purges_ == purges_at_start_;
            lock.unlock();
            output_.close(whole);
            lock.lock();
            speaking_ = false;
            skip_requested_ = false;
            finished_ = std::max(finished_, text.stream);
            if (queue_.empty())
                status_.running_state = PF_SPRS_DONE;
            cv_.notify_all();
        }
        speaking_ = false;
        finished_ = status_.last_stream_queued;
        cv_.notify_all();
    }

    // One sentence through espeak-ng; false when the synthesis failed (a
    // stop is no failure).
    bool say(const std::string& sentence)
    {
        std::lock_guard<std::mutex> lock(synth_lock);
        const espeak_ng_STATUS status = espeak_ng_Synthesize(sentence.c_str(), sentence.size() + 1, 0, POS_CHARACTER,
                                                             0, espeakCHARS_UTF8, nullptr, this);
        return status == ENS_OK;
    }

    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Text> queue_;
    PfVoiceStatus status_{};
    bool quit_ = false;
    bool paused_ = false;
    bool speaking_ = false;
    uint64_t purges_ = 0;
    uint64_t purges_at_start_ = 0;
    size_t sentence_count_ = 0;
    bool skip_requested_ = false;
    size_t skip_to_ = 0;
    uint32_t finished_ = 0;
    Output output_; // used by the worker alone
    std::thread worker_; // last: it starts once everything above is made
};

int on_synth(short* samples, int count, espeak_EVENT* events)
{
    auto* voice = events ? static_cast<Voice*>(events->user_data) : nullptr;
    if (!voice)
        return 0;
    return voice->samples(samples, count) ? 0 : 1;
}

uint32_t make_voice(const PfGuid& iid, void** out)
{
    {
        std::lock_guard<std::mutex> lock(start_lock);
        if (!engine_start())
            return PF_E_FAIL;
    }
    auto* voice = new Voice();
    const uint32_t hr = voice->query(iid, out);
    voice->release();
    return hr;
}

} // namespace

void pf_sp_voice_class_register() { (void)pf_com_class_register(PF_CLSID_SPVOICE, make_voice); }

void pf_sp_voice_data_folder_set(const char* folder)
{
    std::lock_guard<std::mutex> lock(start_lock);
    data_folder_given = folder != nullptr;
    data_folder = folder ? folder : "";
}

void pf_sp_voice_output_hook_set(PfVoiceSamples fn, void* context)
{
    std::lock_guard<std::mutex> lock(output_lock);
    output_hook = fn;
    output_context = context;
}

} // namespace kx
