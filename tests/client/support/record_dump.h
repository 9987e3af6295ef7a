#pragma once
// A small dump of a record-store record for golden files: one line per
// entry in the file's order, "name kind value", a group's sub-records
// indented below it. Texts are shown with their control and non-ASCII
// bytes as \xHH; a sealed secret (secret_values.h) as its marker and the
// length of what it seals, since its bytes differ every time.

#include "client/secret_values.h"
#include "core/values/kx_var.h"
#include "files/crypto/kx_aes_gcm.h"
#include "files/store/kx_globfile.h"

#include <cstdio>
#include <string>

namespace client_test {

inline std::string shown_text(const kx::String& s)
{
    if (ostrel::secret_value_is_sealed(s))
        return "<sealed " + std::to_string(s.length - 4 - kx::AES_GCM_OVERHEAD) + ">";
    std::string out = "\"";
    for (int i = 0; i < s.length; ++i) {
        const auto c = static_cast<unsigned char>(s.data[i]);
        if (c < 32 || c > 126 || c == '"' || c == '\\') {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline const char* kind_name(uint8_t type)
{
    switch (type) {
    case kx::GLOB_TYPE_I8:
        return "i8";
    case kx::GLOB_TYPE_U8:
        return "u8";
    case kx::GLOB_TYPE_I16:
        return "i16";
    case kx::GLOB_TYPE_U16:
        return "u16";
    case kx::GLOB_TYPE_I32:
        return "i32";
    case kx::GLOB_TYPE_F32:
        return "f32";
    case kx::GLOB_TYPE_F64:
        return "f64";
    case kx::GLOB_TYPE_TEXT:
    case kx::GLOB_TYPE_TEXT32:
        return "text";
    case kx::GLOB_TYPE_GROUP:
        return "group";
    default:
        return "?";
    }
}

inline void dump_cells(const kx::GlobRecord& record, const std::string& indent, std::string& out)
{
    for (const kx::GlobRecord::BucketT* b = record.oldest; b; b = b->next) {
        const kx::GlobBucket& c = b->value;
        out += indent + std::string(b->key.data ? b->key.data : "", static_cast<size_t>(b->key.length)) + " " +
               kind_name(c.type);
        if (c.type == kx::GLOB_TYPE_GROUP) {
            out += " " + std::to_string(c.count) + "\n";
            for (int i = 0; i < c.count && c.group(); ++i)
                dump_cells(c.group()->data[i], indent + "  ", out);
            continue;
        }
        for (int i = 0; i < c.count; ++i) {
            kx::Var v;
            kx::glob_bucket_value_get(v, &c, i);
            if (c.type == kx::GLOB_TYPE_TEXT || c.type == kx::GLOB_TYPE_TEXT32) {
                out += " " + shown_text(v.text);
            } else {
                kx::String t;
                v.to_text(t);
                out += " " + std::string(t.data ? t.data : "", static_cast<size_t>(t.length));
            }
        }
        out += "\n";
    }
}

// The dump of record n of the store at path; "(no record)" when it does
// not load.
inline std::string record_dump(const std::string& path, int n)
{
    kx::GlobFile g;
    if (!g.open_record(path.c_str(), true, n))
        return "(no record)\n";
    std::string out;
    dump_cells(g.record, "", out);
    (void)g.close();
    return out;
}

} // namespace client_test
