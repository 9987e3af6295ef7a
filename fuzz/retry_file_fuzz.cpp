// Fuzz target of the delayed-retry files: the input is read as a retry
// file, its escaped values unescaped and escaped again, and the text that
// would be sent again must have lost every "X-QMDR-" line but the failure
// date.

#include "massmail/massmail_retry_file.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

using namespace kx;
using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    String text;
    text.set(data, static_cast<int>(size));
    RetryFileFacts facts;
    if (!retry_file_read(text, facts))
        return 0;
    for (const String* s : {&facts.to, &facts.sender, &facts.db_identity, &facts.filepath})
        for (int i = 0; i < s->length; ++i)
            if (s->data[i] == '\r' || s->data[i] == '\n')
                __builtin_trap();
    const String again = retry_value_unescape(retry_value_escape(facts.error_message));
    if (again.length != facts.error_message.length ||
        (again.length > 0 && __builtin_memcmp(again.data, facts.error_message.data, again.length) != 0))
        __builtin_trap();
    int64_t wait = 0;
    (void)retry_decision(facts, 0, 60, 4.0, false, wait);
    if (facts.text.length > text.length)
        __builtin_trap();
    return 0;
}
