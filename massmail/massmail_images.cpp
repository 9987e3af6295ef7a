// The pictures of a mailing's HTML body: each image reference is resolved
// to a local file inside the Embedded Files Folder or a web address, loaded
// once per run through the operation's own image cache, embedded in the
// message and rewritten to a "cid:" reference; missing width and height
// attributes are completed and oversized pictures shrunk on request.
//
// Merged HTML comes from the recipient data, so what it may reach is
// bounded: a local file only inside the Embedded Files Folder (every link
// followed first), a download only over http or https with verified
// certificates, to public addresses (checked again at every redirect), at
// most IMAGE_DOWNLOAD_LIMIT bytes within IMAGE_DOWNLOAD_TIMEOUT_MS, and a
// picture only once its format is one the picture library is allowed to
// read and it decodes.

#include "massmail/massmail_send_operation.h"

#include "core/text/kx_codepage.h"
#include "draw/image/kx_image.h"
#include "files/crypto/kx_digest.h"
#include "files/io/kx_file_cache.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_tag.h"
#include "message/kx_email.h"
#include "net/kx_dns_cache.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

using Holder = std::shared_ptr<FileCacheRef>;

// A String with nothing in it may have a null data pointer; the empty text stands in for it, so
// the result can go straight to printf or a C string parameter.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

std::u16string u16(const String& wide)
{
    // length counts bytes, so a wide String of 10 bytes holds 5 UTF-16 units. The length is given
    // explicitly, so no terminator is needed.
    return wide.data ? std::u16string(wide.data_w(), static_cast<size_t>(wide.length / 2)) : std::u16string();
}

String wide_of(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

std::u16string u16_ascii(const char* s)
{
    std::u16string out;
    // A null pointer gives an empty text. The cast to unsigned char keeps bytes from 0x80 up
    // positive: 0xE9 becomes U+00E9, where a signed char would be sign-extended to U+FFE9.
    for (; s && *s; ++s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}

// Folds A to Z alone, so a comparison of schemes or hex digits gives the same result under any
// locale.
char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; }

bool starts_with_i(const std::u16string& s, const char* prefix)
{
    // The length is tested before the loop, so s[i] stays inside a reference shorter than the
    // prefix.
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(s[i]) != lower(static_cast<char16_t>(static_cast<unsigned char>(prefix[i]))))
            return false;
    return true;
}

bool starts_with(const std::u16string& s, const std::u16string& prefix)
{
    // An empty prefix counts as no match, so a blank content_location is not taken for the start
    // of a reference.
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

bool is_web_address(const std::u16string& s) { return starts_with_i(s, "http://") || starts_with_i(s, "https://"); }

// The part after the last '/' or '\'.
std::u16string file_name_of(const std::u16string& path)
{
    // "img/a\b.png" gives "b.png", a path without a separator comes back whole, and one that ends
    // in a separator gives an empty name, which callers must test for.
    const size_t cut = path.find_last_of(u"/\\");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The UTF-16 text as an 8-bit path: ASCII as it is, else the marked UTF-8
// form.
String narrow(const std::u16string& s)
{
    String out;
    path_to_narrow(wide_of(s), out, PATH_NARROW_ASCII_OR_UTF8);
    return out;
}

std::u16string wide_path(const String& path8)
{
    String out;
    (void)path_to_wide(path8, out, 0);
    return u16(out);
}

// %XX as the byte XX, '+' as a blank (the bytes then read as UTF-8 when they
// are valid UTF-8, else each byte one unit).
std::u16string percent_decoded(const std::u16string& s)
{
    // The bytes are collected first and converted together, since one character may be spread over
    // several escapes: "%C3%A9" is two bytes but a single letter.
    std::string bytes;
    bool wide = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        // The value of one hex digit, or -1 for anything else, so that a malformed escape such as
        // "%zz" stays in the text as it is.
        auto hex = [](char16_t h) -> int {
            if (h >= '0' && h <= '9')
                return h - '0';
            if (h >= 'a' && h <= 'f')
                return h - 'a' + 10;
            if (h >= 'A' && h <= 'F')
                return h - 'A' + 10;
            return -1;
        };
        // Both digits have to be there, so a '%' at the end ("100%") is an ordinary character.
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else if (c == '+') {
            bytes.push_back(' ');
        } else if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else {
            // A unit from 0x80 up shows that the text was not fully encoded. It is then returned
            // untouched, and even the escapes found before that unit stay undecoded.
            wide = true;
            break;
        }
    }
    if (wide)
        return s;
    String utf8;
    utf8.set(bytes.data(), static_cast<int>(bytes.size()));
    String w;
    // 65001 is the UTF-8 code page. Bytes that do not convert, such as a lone %E9 from a Latin-1
    // address, are taken one by one instead, giving U+00E9.
    if (string_to_wide(utf8, w, 65001))
        return u16(w);
    return u16_ascii(bytes.c_str());
}

// UTF-8, every byte outside 33..126 as %XX.
String url_encode_utf8(const std::u16string& s)
{
    String utf8;
    (void)wide_string_to_multibyte(wide_of(s), utf8, 65001, nullptr, 0);
    String out;
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < utf8.length; ++i) {
        // Unsigned, because the value is shifted to index digits below: 0xE9 has to give 14 and 9,
        // that is "%E9", and not a negative index.
        const unsigned char c = static_cast<unsigned char>(utf8.data[i]);
        // '%' is itself within 33..126 and passes unchanged, so an address that already contains
        // "%20" is not encoded twice, while a bare blank becomes "%20".
        if (c >= 33 && c <= 126) {
            out.append_bytes(reinterpret_cast<const char*>(&c), 1);
        } else {
            const char esc[3] = {'%', digits[c >> 4], digits[c & 15]};
            out.append_bytes(esc, 3);
        }
    }
    return out;
}

// A base and a reference with one separator between them.
std::u16string url_join(const std::u16string& base, const std::u16string& reference)
{
    // Either side may be empty, and back() and front() below need a character to look at, so these
    // cases return first.
    if (base.empty())
        return reference;
    if (reference.empty())
        return base;
    const char16_t last = base.back(), first = reference.front();
    if (last == '/' || last == '\\' || first == '/' || first == '\\')
        return base + reference;
    return base + u"/" + reference;
}

} // namespace

// Gives the name a picture goes by in a "cid:" reference. A name of plain characters is returned
// as it is; another becomes the MD5 of its UTF-16 units plus its extension, so "my pic.png" turns
// into 32 hex digits and ".png". The result depends on the name alone, which lets the attachment
// and the reference be named in separate places and still match.
std::u16string file_name_make_safe(const std::u16string& name)
{
    static const char16_t unsafe[] = u"?%&_<>,:;'|";
    bool safe = true;
    for (char16_t c : name)
        if (c < 33 || c > 126 || std::u16string_view(unsafe).find(c) != std::u16string_view::npos)
            safe = false;
    if (safe)
        return name;
    std::string bytes;
    // Low byte before high byte, written out by hand, so the digest of a name does not depend on
    // the machine's byte order.
    for (char16_t c : name) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    char hex[33];
    md5_hex_chars(hex, bytes.data(), static_cast<int>(bytes.size()));
    // The digits take places 0 to 31; u16_ascii reads up to a zero, so the terminator has to be
    // there before the call.
    hex[32] = 0;
    std::u16string out = u16_ascii(hex);
    for (char16_t& c : out)
        c = lower(c);
    // With more than one dot the last one counts: "a b.tar.gz" keeps ".gz".
    const size_t dot = name.rfind(u'.');
    out += dot == std::u16string::npos ? name : name.substr(dot);
    return out;
}

String file_name_make_safe_narrow(const String& name8)
{
    // Goes through the UTF-16 form so that the digest is taken over the same units as in
    // file_name_make_safe, and both functions agree on a name.
    const std::u16string safe = file_name_make_safe(wide_path(name8));
    String out;
    for (char16_t c : safe) {
        const char b = static_cast<char>(c & 0xFF);
        out.append_bytes(&b, 1);
    }
    return out;
}

bool ip_address_is_public(uint32_t ip)
{
    const uint32_t a = ip >> 24, b = (ip >> 16) & 255;
    if (a == 0 || a == 10 || a == 127 || a >= 224)
        return false; // this network, private, loopback, multicast and reserved
    if (a == 169 && b == 254)
        return false; // link-local
    // The private block runs from 172.16 to 172.31; 172.15.x.x and 172.32.x.x pass as public.
    if (a == 172 && b >= 16 && b <= 31)
        return false;
    if (a == 192 && b == 168)
        return false;
    if (a == 100 && b >= 64 && b <= 127)
        return false; // shared address space
    return true;
}

namespace {

// A connection that connects only to public addresses (and, for the tests,
// to the loopback port the operation names), whatever a redirect asks.
class ImageConnection final : public HttpsConnection {
public:
    // 0 means that there is no exception for loopback. image_http_request copies the operation's
    // image_download_test_port here.
    int test_port = 0;
    String refused; // the address refused, for the log

    // Resolves the name itself and checks the result before a connection is made. An address
    // handed in by the caller goes through the same check, so neither way of opening a socket gets
    // past it.
    int open_socket(const String& name, int port_number, const IP_Address* address) override
    {
        IP_Address ip;
        if (address)
            ip = *address;
        else if (dns_resolve_host(name, ip, 0, bind_address) != 0)
            return HTTP_ERROR_DNS;
        const uint32_t v = ip.to_value();
        // 0x7F000001 is 127.0.0.1. The exception needs a port set by the operation, exactly this
        // address and exactly that port; another loopback address or port is refused as usual.
        const bool test_peer = test_port > 0 && v == 0x7F000001u && port_number == test_port;
        if (!test_peer && !ip_address_is_public(v)) {
            // The address is kept in text form because the error code returned is the general one
            // for a failed connection; image_http_request tells a refusal by the length of this
            // text.
            refused.free();
            ip.to_text(refused);
            return HTTP_ERROR_CONNECT;
        }
        // The address checked is the one connected to.
        return HttpsConnection::open_socket(name, port_number, &ip);
    }
};

} // namespace

// One request on a connection of its own, so limits and the refused address do not carry over to
// the next picture. A null body serves for a HEAD request. The return value is an HTTP status or
// one of the connection's error codes, and callers test it with http_status_is_success.
int SendOperation::image_http_request(const String& url, String* body, uint32_t flags)
{
    ImageConnection connection;
    connection.test_port = image_download_test_port;
    connection.body_limit = IMAGE_DOWNLOAD_LIMIT;
    connection.request_timeout = IMAGE_DOWNLOAD_TIMEOUT_MS;
    connection.inactivity_timeout = IMAGE_DOWNLOAD_TIMEOUT_MS;
    connection.socket.timeout_ms = IMAGE_DOWNLOAD_TIMEOUT_MS;
    // With a null address from adapter_next, bind_address keeps its default. A real one is also
    // used by ImageConnection for the DNS lookup, so lookup and connection leave from the same
    // local address.
    const IP_Address local = adapter_next();
    if (!local.is_null())
        connection.bind_address = local;
    const int code = connection.request(url, body, flags, nullptr, nullptr);
    if (connection.refused.length > 0) {
        log.end_line();
        log.printf(">Refused to fetch \"%s\" from %s: not a public address.\r\n", cstr(url),
                   cstr(connection.refused));
    }
    return code;
}

// Asks with HEAD whether a web address answers, without fetching the picture. The status is kept
// by encoded address, so a reference that recurs in thousands of messages costs one request.
bool SendOperation::image_url_check(const std::u16string& url)
{
    const String encoded = url_encode_utf8(url);
    if (!image_url_status.buckets.count)
        image_url_status.init(16);
    // Failures are remembered as well as successes: an address that once gave 404 is answered from
    // the table with false.
    if (const int* known = image_url_status.find_value(encoded))
        return http_status_is_success(*known);
    const int code = image_http_request(encoded, nullptr, HTTP_HEAD);
    (void)image_url_status.set(encoded, code);
    return http_status_is_success(code);
}

// Goes from cheap to costly: the format by its bytes, then the size, then a full decode. The
// decoded picture is thrown away, as only the verdict is wanted; the bytes are sent as they came
// unless image_shrink replaces them.
bool SendOperation::image_decodes(const String& bytes)
{
    const int kind = image_kind_detect(bytes);
    if (kind < IMAGE_KIND_BMP || kind == IMAGE_KIND_SVG)
        return false;
    Size size;
    int bits = 0;
    if (!image_info(bytes, size, bits))
        return false;
    Image image;
    return image_object_load_string(image, bytes, nullptr) && image.is_valid();
}

// Returns true when the size was read here or the bytes were replaced, so true alone does not mean
// that the picture was shrunk. A target of 0 means "not given": for 800x600 and a target width of
// 400, the height becomes 600 * 400 / 800 = 300. With both targets 0 nothing is resized.
bool SendOperation::image_shrink(String& data, Size& size, const char* name, int target_width, int target_height)
{
    bool result = false;
    // A size that is already known spares reading the picture's header; it is read when both
    // values are 0 and one of the two options needs it.
    if ((auto_image_dimensions || shrink_images) && size.width == 0 && size.height == 0) {
        int bits = 0;
        result = image_info(data, size, bits);
    }
    if (size.width > 0 && size.height > 0) {
        // The product is taken in 64 bits: 50000 * 50000 would not fit an int. The enclosing test
        // rules out a division by zero.
        if (target_width == 0 && target_height != 0)
            target_width = static_cast<int>(int64_t(size.width) * target_height / size.height);
        if (target_height == 0 && target_width != 0)
            target_height = static_cast<int>(int64_t(size.height) * target_width / size.width);
    }
    // Both sides must exceed the target. An 800x600 picture with a target of 400x700 stays as it
    // is, since 600 is not more than 700; pictures are not enlarged here.
    if (shrink_images && target_width > 0 && target_height > 0 && size.width > target_width &&
        size.height > target_height) {
        String out;
        const bool resized = image_bytes_resize(data, out, target_width, target_height, 100) && out.length > 0;
        log.end_line();
        log.printf(">Image file \"%s\" %sdownsized from %dx%d to %dx%d.\r\n", name ? name : "",
                   resized ? "" : "could not be ", size.width, size.height, target_width, target_height);
        // data and size change together and only on success; after a failed resize the original
        // bytes go out with their original size.
        if (resized) {
            data.take(out);
            size.width = target_width;
            size.height = target_height;
            result = true;
        }
    }
    return result;
}

// Gives the size remembered for a picture name, entering the caller's size when the name is new.
// The pointer leads into the table, and html_images_embed writes missing values through it, so a
// later tag with the same picture can use them. Null comes back for a blank name or when no entry
// could be made.
Size* SendOperation::embedded_image_dimensions(String name, const Size& initial)
{
    name.trim_left();
    name.trim_right();
    if (name.length == 0)
        return nullptr;
    // The key ignores ASCII case: "Logo.PNG" and "logo.png" share one entry.
    name.to_lower_ascii();
    if (image_sizes.buckets.count == 0)
        image_sizes.init(26);
    auto* b = image_sizes.find(name);
    if (!b) {
        b = image_sizes.find_or_insert(name);
        if (!b)
            return nullptr;
        // Applies to a new entry alone; the size first stored under a name is not replaced by a
        // later caller's.
        b->value = initial;
    }
    return &b->value;
}

// Loads a local picture and judges it once: user_flag holds whether it may be sent, and
// user_value1 and user_value2 hold its width and height. The entry can be found under its resolved
// path and under the key, so later messages are served by the first lookup without touching the
// disk.
bool SendOperation::image_cache_load(const String& path, const String& key, FileCacheRef& out, int& error)
{
    // A picture already loaded under its name is the one every message gets.
    if (image_cache.find(cstr(key), out)) {
        if (out->loaded)
            return out->user_flag;
        out.reset();
    }
    // Only a file inside the Embedded Files Folder, every link followed.
    const String folder = embedded_files_folder.is_blank() ? String() : path_real_native(embedded_files_folder);
    const String real = path_real_native(path);
    // With no Embedded Files Folder set, each file not yet cached is refused. The comparison uses
    // resolved names, so a link inside the folder that leads out of it fails even though its own
    // path looks right.
    if (folder.length == 0 || real.length == 0 || !path_native_within(real, folder)) {
        // A name that cannot be resolved is reported as not found; one that resolves but lies
        // outside the folder, or has no folder to lie in, as access denied.
        error = real.length == 0 ? FILE_ERROR_NOT_FOUND : FILE_ERROR_ACCESS_DENIED;
        return false;
    }
    // The resolved name goes on as an 8-bit path (the marked UTF-8 form
    // for what is not ASCII).
    String real_w, real_path;
    (void)string_to_wide(real, real_w, 65001);
    path_to_narrow(real_w, real_path, PATH_NARROW_ASCII_OR_UTF8);
    // Tells an entry that was already in the cache from one just read. Only the new one is decoded
    // and has its values set, so a known size is not wiped.
    bool found = false;
    if (!image_cache.get(cstr(real_path), out, cstr(key), &error, &found))
        return false;
    if (!found) {
        // An empty file passes here so that image_file_load can report it as empty rather than as
        // corrupted.
        out->user_flag = out->content.length == 0 || image_decodes(out->content);
        // 0 stands for "size not known yet"; image_file_load fills the values in once the picture
        // has been measured.
        out->user_value1 = out->user_value2 = 0;
    }
    if (!out->user_flag) {
        error = FILE_ERROR_CORRUPTED;
        out.reset();
        return false;
    }
    return true;
}

// Searches the embedded files list, one path a line, for a file with this name, whatever folder
// the line gives. The first match that loads wins, and a match that fails does not end the search.
// error keeps the reason of the last failed attempt, and found_path is set on success alone.
bool SendOperation::embedded_list_find(const String& name, FileCacheRef& out, const String& key, int& error,
                                       String& found_path)
{
    const String& list = embedded_files_list;
    int start = 0;
    while (start < list.length) {
        int end = start;
        while (end < list.length && list.data[end] != '\r' && list.data[end] != '\n')
            ++end;
        String line;
        line.set(list.data + start, end - start);
        start = end;
        if (start < list.length) {
            // Takes one line break: a CR or LF together with a following one of the other kind.
            // "\r\n" is thus a single break, while "\n\n" is two, and the empty line between them
            // is skipped below.
            const char c = list.data[start++];
            if (start < list.length && list.data[start] != c && (list.data[start] == '\r' || list.data[start] == '\n'))
                ++start;
        }
        line.trim_left();
        line.trim_right();
        if (line.length == 0 || !path_filename(line).equals_i(name))
            continue;
        String path;
        path.take(line);
        (void)path_make_absolute(path, String::from_cstr(cstr(embedded_files_folder)));
        // The folder rule of image_cache_load applies to listed files too; being on the list does
        // not admit a file from elsewhere.
        if (image_cache_load(path, key, out, error)) {
            found_path.take(path);
            return true;
        }
    }
    return false;
}

// Fetches a web picture once and keeps the outcome under the key. It returns true even when the
// download failed: the entry is then empty with user_flag false, which saves asking a dead address
// again for the next message. Callers therefore have to look at user_flag and size() before they
// use the picture.
bool SendOperation::image_download(const String& url, const String& key, Size& size, const Size& bounds,
                                   FileCacheRef& out)
{
    if (image_cache.find(cstr(key), out)) {
        // The stored size replaces the caller's; it is 0 by 0 if the picture was never measured.
        size.width = out->user_value1;
        size.height = out->user_value2;
        return true;
    }
    String body;
    const int code = image_http_request(url, &body, 0);
    bool usable = http_status_is_success(code);
    bool shrunk = false;
    if (!usable) {
        body.free();
        log.end_line();
        log.printf(">Failed to fetch image \"%s\", code %d %s\r\n", cstr(url), code, http_status_text(code));
    } else if (body.length == 0) {
        // An empty answer stays usable in terms of user_flag; it is the size() test of the callers
        // that keeps it out of the message.
        log.end_line();
        log.printf(">Image \"%s\" is empty.\r\n", cstr(url));
    } else if (!image_decodes(body)) {
        log.end_line();
        log.printf(">Image \"%s\" is not a picture that can be sent.\r\n", cstr(url));
        body.free();
        usable = false;
    } else {
        shrunk = image_shrink(body, size, cstr(key), bounds.width, bounds.height);
    }
    // The entry is made for failures as well, with the body freed before. From here on the bytes
    // belong to the cache entry and size is what is left to record.
    image_cache.take_content(cstr(key), body, out);
    out->user_flag = usable;
    if (shrunk) {
        out->user_value1 = size.width;
        out->user_value2 = size.height;
    }
    return true;
}

// Puts the picture into the message under the key, which is also its Content-ID unless one is
// given. ref is emptied in any case, so the caller cannot use it afterwards.
void SendOperation::image_attach(Email* message, const String& key, const String& content_id, FileCacheRef& ref)
{
    EmbeddedImage& image = message->embedded_image_add(key);
    if (content_id.length > 0)
        image.content_id = content_id;
    // If the message already has this picture, from an earlier tag for instance, the entry keeps
    // what it has and the new reference is simply dropped.
    if (!image.data && !(image.cached_file && *image.cached_file) && ref) {
        // The shared holder keeps the cached picture referenced for as long as the message's image
        // exists, so its bytes need not be copied for each message.
        auto held = std::make_shared<FileCacheRef>();
        held->take(ref);
        image.cached_file = held;
    }
    ref.reset();
}

// Finds a picture and attaches it to the message. The places are tried in a fixed order, and the
// first that delivers ends the search: the path itself, the bare name in the Embedded Files
// Folder, the files list, the same with percent escapes decoded, and finally the web below the
// base address or content_location. size comes back filled if the picture was measured.
bool SendOperation::image_file_load(String path, Email* message, Size& size, const Size& bounds)
{
    if (!path_is_valid(0, path)) {
        log.end_line();
        log.printf(">Illegal image filepath \"%s\"\r\n", cstr(path));
        return false;
    }
    (void)path_make_absolute(path, embedded_files_folder);
    const std::u16string file_name = file_name_of(wide_path(path));
    const String name8 = narrow(file_name);
    // The key must be the name used in the "cid:" reference. With locality 2 the plain name is
    // kept, and the encoded form is passed as a separate Content-ID further down.
    const String key = image_locality == 2 ? name8 : narrow(file_name_make_safe(file_name));

    FileCacheRef ref;
    int error = FILE_ERROR_NOT_FOUND;
    bool found = image_cache_load(path, key, ref, error);
    if (!found && !embedded_files_folder.is_blank()) {
        // Drops the subfolders: "img/logo.png" is tried again as "logo.png" directly in the
        // folder, unless that is the path just tried.
        const String bare = path_join(embedded_files_folder, name8);
        if (!bare.equals(path))
            found = image_cache_load(bare, key, ref, error);
    }
    String found_path;
    if (!found)
        found = embedded_list_find(name8, ref, key, error, found_path);
    if (!found) {
        // "my%20logo.png" is looked up a second time as "my logo.png". The list is not searched
        // again when decoding changes nothing.
        const String decoded = narrow(percent_decoded(file_name));
        if (!decoded.equals(name8))
            found = embedded_list_find(decoded, ref, key, error, found_path);
    }
    // This time the whole path is decoded, so escaped folder names such as "my%20pics/a.png" are
    // found too.
    if (!found && path.contains_char('%')) {
        const String decoded = narrow(percent_decoded(wide_path(path)));
        found = image_cache_load(decoded, key, ref, error);
    }
    const auto fetch_under = [&](const std::u16string& base) {
        String relative = path;
        (void)path_make_relative(relative, embedded_files_folder);
        std::u16string rel = wide_path(relative);
        for (char16_t& c : rel)
            if (c == '\\')
                c = '/';
        Size fetched;
        const String url = url_encode_utf8(url_join(base, rel));
        // image_download is true for failures as well, hence the tests of flag and size. A useless
        // entry is let go, so that found and ref agree for the next attempt.
        if (image_download(url, key, fetched, bounds, ref) && ref && ref->user_flag && ref->size() > 0)
            return true;
        ref.reset();
        return false;
    };
    if (!found && base_href_present && image_locality != 1 && is_web_address(u16(base_href_w)))
        found = fetch_under(u16(base_href_w));
    if (!found && image_locality == 2 && is_web_address(wide_path(content_location)))
        found = fetch_under(wide_path(content_location));

    if (!found) {
        // A picture the message already carries under this path is not worth a line in the log,
        // though the function still returns false for it.
        bool named = false;
        IterState s;
        for (EmbeddedImage* image = message->embedded_images.iter_first(s); image && !named;
             image = message->embedded_images.iter_next(s))
            named = image->name.equals_i(path);
        if (!named) {
            log.end_line();
            log.printf(">Unable to load image \"%s\".  Error code %d: %s\r\n", cstr(path), error,
                       file_error_text(error));
        }
        return false;
    }
    bool result = true;
    if (ref->size() == 0) {
        log.end_line();
        log.printf(">Image file \"%s\" is empty.\r\n", cstr(path));
        result = false;
    } else if (String* content = ref->content_get()) {
        // Takes over the size stored by an earlier message, which makes image_shrink skip reading
        // it again.
        if (size.width == 0 && size.height == 0) {
            size.width = ref->user_value1;
            size.height = ref->user_value2;
        }
        if (!shrink_images) {
            // Only the size is read: the shared picture stays as it is.
            if (image_shrink(*content, size, cstr(key), bounds.width, bounds.height)) {
                ref->user_value1 = size.width;
                ref->user_value2 = size.height;
            }
        } else {
            // Messages built earlier may be on their way with the picture
            // as it is: a shrunk one is an entry of its own, made once for
            // each size a tag asks for.
            const String shrunk_key = String::from_format("%s|%dx%d", cstr(key), bounds.width, bounds.height);
            // A tag with width 400 and no height gives a key such as "logo.png|400x0", so tags
            // with the same bounds share one entry.
            FileCacheRef shrunk;
            if (image_cache.find(cstr(shrunk_key), shrunk)) {
                size.width = shrunk->user_value1;
                size.height = shrunk->user_value2;
                ref.take(shrunk);
            } else {
                // Works on a copy, since image_shrink replaces the bytes it is given and the
                // cached original may be in use by other messages.
                String data = *content;
                // Also true when the size was merely read. A picture that needed no shrinking
                // therefore gets an entry for these bounds too, and the next message finds it
                // without measuring.
                if (image_shrink(data, size, cstr(key), bounds.width, bounds.height)) {
                    image_cache.take_content(cstr(shrunk_key), data, shrunk);
                    shrunk->user_flag = true;
                    shrunk->user_value1 = size.width;
                    shrunk->user_value2 = size.height;
                    ref.take(shrunk);
                } else if (size.width > 0 && size.height > 0 && ref->user_value1 == 0) {
                    ref->user_value1 = size.width;
                    ref->user_value2 = size.height;
                }
            }
        }
    }
    String content_id;
    if (image_locality == 2) {
        // Under locality 2 the key is the plain name, so a name that needs encoding gets its
        // encoded form as Content-ID; it matches the "cid:" reference that image_reference_embed
        // writes.
        const String safe = narrow(file_name_make_safe(file_name));
        if (!safe.equals(name8))
            content_id = safe;
    }
    image_attach(message, key, content_id, ref);
    return result;
}

// Decides what a picture reference becomes. It returns 1 when reference was replaced and 0 when
// the tag keeps its own; name and size may be filled in both cases, so the caller can complete
// width and height even for an untouched reference. The forms are tested in turn: data, file,
// rooted path, web address, and the rest as relative.
int SendOperation::image_reference_embed(String& reference, Email* message, Size& size, String& name,
                                         const Size& bounds)
{
    std::u16string ref = u16(reference);
    size_t lead = 0;
    while (lead < ref.size() && (ref[lead] == ' ' || ref[lead] == '\t' || ref[lead] == '\r' || ref[lead] == '\n'))
        ++lead;
    ref.erase(0, lead);
    if (ref.empty())
        return 0;
    // The picture is already inside the HTML, so there is nothing to load.
    if (starts_with_i(ref, "data:"))
        return 0;
    const auto set = [&](const std::u16string& text) {
        String value = wide_of(text);
        reference.take(value);
    };

    // Loads and attaches the file first and chooses the reference afterwards. Under locality 2 an
    // address below content_location that answers is preferred, even if the local load failed;
    // otherwise a loaded picture is referred to as "cid:".
    const auto local_path = [&](const std::u16string& path) -> int {
        std::u16string file_name = file_name_of(path);
        const bool loaded = image_file_load(narrow(path), message, size, bounds);
        if (image_locality != 2)
            file_name = file_name_make_safe(file_name);
        name = narrow(file_name);
        // A path ending in a separator names no file, so there is nothing the tag could refer to.
        if (file_name.empty())
            return 0;
        if (image_locality == 2) {
            const std::u16string address = wide_path(content_location) + file_name;
            if (image_url_check(address)) {
                set(address);
                return 1;
            }
            file_name = file_name_make_safe(file_name);
        }
        if (!loaded)
            return 0;
        set(u"cid:" + file_name);
        return 1;
    };

    if (starts_with_i(ref, "file:")) {
        std::u16string path = ref.substr(5);
        // "file://host/path" and "file:///path": the path from its root.
        if (starts_with(path, u"//"))
            path.erase(0, path.find(u'/', 2) == std::u16string::npos ? path.size() : path.find(u'/', 2));
        return local_path(path);
    }
    if (!ref.empty() && ref[0] == '/')
        return local_path(ref);

    if (starts_with_i(ref, "http://") || starts_with_i(ref, "https://") || starts_with_i(ref, "ftp://") ||
        starts_with_i(ref, "mailto:")) {
        // Under locality 1 web pictures stay on the web, so a download would serve nothing but the
        // size; without automatic dimensions it is spared.
        if (image_locality == 1 && !auto_image_dimensions)
            return 0;
        if (!is_web_address(ref))
            return 0;
        const size_t scheme = ref.find(u"//") + 2;
        size_t path_start = ref.find(u'/', scheme);
        std::u16string path = path_start == std::u16string::npos ? std::u16string() : ref.substr(path_start);
        const size_t query = path.find(u'?');
        if (query != std::u16string::npos)
            path.resize(query);
        std::u16string file_name = file_name_of(percent_decoded(path));
        if (file_name.empty())
            return 0;
        if (image_locality != 2)
            file_name = file_name_make_safe(file_name);
        name = narrow(file_name);
        FileCacheRef held;
        // The full address with its query is fetched, while the cache key is the file name alone.
        if (!image_download(url_encode_utf8(ref), name, size, bounds, held))
            return 0;
        if (held && held->user_flag && held->size() != 0 && image_locality != 1) {
            image_attach(message, name, String(), held);
            // With locality 0 the tag points to the attached copy. With locality 2 the picture is
            // attached as well, but 0 is returned and the tag keeps its web address.
            if (image_locality == 0) {
                set(u"cid:" + file_name);
                return 1;
            }
        }
        return 0;
    }

    // A relative reference.
    bool base_failed = false;
    const std::u16string base = u16(base_href_w);
    // Under locality 1 a relative reference is completed with the base address instead of being
    // embedded. One with a colon has a scheme or a drive of its own and is left to the steps
    // below.
    if (image_locality == 1 && base_href_present &&
        (base.compare(0, 7, u"http://") == 0 || base.compare(0, 8, u"https://") == 0) &&
        ref.find(u':') == std::u16string::npos) {
        const std::u16string address = url_join(base, ref);
        if (image_url_check(address)) {
            std::u16string file_name = ref;
            const size_t cut = file_name.find_last_of(u"/\\:");
            if (cut != std::u16string::npos)
                file_name.erase(0, cut + 1);
            name = narrow(file_name);
            FileCacheRef held;
            if (image_download(url_encode_utf8(address), name, size, bounds, held)) {
                // The picture was fetched for its size; the tag points to the web, so nothing is
                // attached to the message.
                held.reset();
                set(address);
                return 1;
            }
        }
        base_failed = true;
    }
    // copy is what the file is looked up by, without line end, "cid:" and content_location; ref
    // stays whole, since the new reference is built from it.
    std::u16string copy = ref;
    const size_t line_end = copy.find_first_of(u"\r\n");
    if (line_end != std::u16string::npos)
        copy.resize(line_end);
    if (starts_with_i(copy, "cid:"))
        copy.erase(0, 4);
    const std::u16string location = wide_path(content_location);
    if (starts_with(copy, location))
        copy.erase(0, location.size());
    name = narrow(file_name_of(copy));
    const bool loaded = image_file_load(narrow(copy), message, size, bounds);
    // The reference is rewritten whether or not a file was loaded, because the picture may already
    // belong to the message. The name takes the same form as the Content-ID, so "cid:my logo.png"
    // still finds its picture.
    if (starts_with_i(ref, "cid:")) {
        set(u"cid:" + file_name_make_safe(ref.substr(4)));
        return 1;
    }
    if (image_locality == 2) {
        if (ref.find(u':') != std::u16string::npos || (location.size() > 0 && starts_with_i(ref, cstr(content_location))))
            return 0;
        std::u16string address = url_join(location, ref);
        for (char16_t& c : address)
            if (c == '\\')
                c = '/';
        if (image_url_check(address)) {
            set(address);
            return 1;
        }
        // The file was loaded above, so this call mainly settles the reference: an address made of
        // content_location and the bare name, or else "cid:".
        return local_path(ref);
    }
    if (!loaded)
        return 0;
    if (base_failed && ref.find(u':') != std::u16string::npos)
        return 0;
    std::u16string file_name = file_name_of(ref);
    size_t blanks = 0;
    while (blanks < file_name.size() && file_name[blanks] == ' ')
        ++blanks;
    file_name.erase(0, blanks);
    if (file_name.empty())
        return 0;
    set(u"cid:" + file_name_make_safe(file_name));
    return 1;
}

// Walks through the tags in document order and rebuilds only those that change; the text between
// them is copied byte for byte. It has to run before the message is finished, as the pictures are
// added to the message on the way.
void SendOperation::html_images_embed(String& html, Email* message)
{
    // The base address belongs to one HTML body; a value left from the previous recipient would
    // send relative references to the wrong place.
    base_href_present = false;
    base_href.free();
    base_href_w.free();
    const int codepage = html_codepage();
    String out;
    int copied = 0; // the input up to here is in out
    bool rewritten = false;
    int position = 0;
    String text;
    HtmlTag tag;
    while (html_tag_next(html, position, text, tag)) {
        if (tag.position < 0)
            break;
        // A negative position after a tag means that the input ends with it, so the tag reaches to
        // the end of the HTML.
        const int tag_end = position < 0 ? html.length : position;
        const String& tag_name = tag.name;
        if (tag_name.equals_cstr("base")) {
            // Takes effect for the tags that follow, since earlier ones have been handled by now.
            // The base tag itself stays in the HTML as it is.
            base_href_present = true;
            if (tag.attribute_get("href")) {
                base_href = tag.href_decoded();
                (void)string_to_wide(base_href, base_href_w, 0);
            }
            continue;
        }
        const bool is_img = tag_name.equals_cstr("img");
        const char* attribute = is_img ? "src"
                                : (tag_name.equals_cstr("body") || tag_name.equals_cstr("table") || tag_name.equals_cstr("td"))
                                    ? "background"
                                    : nullptr;
        if (!attribute)
            continue;
        bool changed = false;
        String* no_modify = tag.attribute_get("nomodify");
        // A "nomodify" other than "0" protects the tag's picture. The marker itself is removed,
        // and changed is set so that the tag is written again without it.
        if (no_modify && !no_modify->equals_cstr("0")) {
            (void)tag.attribute_remove("nomodify");
            changed = true;
        } else {
            String reference = tag.attribute_decoded(attribute, codepage);
            Size size;
            Size bounds;
            // For body, table and td the width belongs to the element and not to the background
            // picture, so it is no measure for shrinking.
            if (shrink_images && is_img) {
                bounds.width = tag.attribute_value("width").to_int();
                bounds.height = tag.attribute_value("height").to_int();
            }
            String name;
            if (image_reference_embed(reference, message, size, name, bounds) == 1) {
                tag.attribute_set_wide(attribute, reference);
                changed = true;
            }
            // Depends on the name and not on the return value above, so a picture left on the web
            // gets its dimensions too.
            if (auto_image_dimensions && name.length > 0 && is_img) {
                if (Size* remembered = embedded_image_dimensions(name, size)) {
                    Size& r = *remembered;
                    // Values are exchanged both ways for each side: a missing one is taken from
                    // the table, and a known one is stored if the table has none.
                    if (size.width <= 0)
                        size.width = r.width;
                    else if (r.width <= 0)
                        r.width = size.width;
                    if (size.height <= 0)
                        size.height = r.height;
                    else if (r.height <= 0)
                        r.height = size.height;
                    if (shrink_images) {
                        // Several tags may ask for different sizes of one picture; the smaller of
                        // this size and the remembered one is used.
                        size.width = std::min(size.width, r.width);
                        size.height = std::min(size.height, r.height);
                    }
                }
                String* width = tag.attribute_get("width");
                String* height = tag.attribute_get("height");
                // Held as double so that the ratio below keeps its fraction instead of being cut
                // by integer division.
                const double width_value = width ? width->to_int() : 0;
                const double height_value = height ? height->to_int() : 0;
                if (!width && !height) {
                    if (size.width > 0 && size.height > 0) {
                        tag.attribute_set("width", String::from_format("%d", size.width));
                        tag.attribute_set("height", String::from_format("%d", size.height));
                        changed = true;
                    }
                } else if (!width && size.height != 0) {
                    // Keeps the proportions: an 800x600 picture with height="150" gets 800 * 150 /
                    // 600 = 200 as its width. A height of 0 gives 0, and then no attribute is
                    // added.
                    const long w = std::lround(size.width * height_value / size.height);
                    if (w > 0) {
                        tag.attribute_set("width", String::from_format("%ld", w));
                        changed = true;
                    }
                } else if (!height && size.width != 0) {
                    const long h = std::lround(size.height * width_value / size.width);
                    if (h > 0) {
                        tag.attribute_set("height", String::from_format("%ld", h));
                        changed = true;
                    }
                }
            }
        }
        if (!changed)
            continue;
        // Copies the untouched stretch from the end of the last rewritten tag up to this one;
        // copied then moves past the old tag, so its original text is not output as well.
        out.append_bytes(html.data + copied, tag.position - copied);
        tag.to_text(out);
        copied = tag_end;
        rewritten = true;
        if (position < 0)
            break;
    }
    // When no tag changed, html keeps its own bytes and the partial output is discarded.
    if (!rewritten)
        return;
    if (copied < html.length)
        out.append_bytes(html.data + copied, html.length - copied);
    html.take(out);
}

// The loading functions above do not call this, so it is up to the caller when the cache is cut
// back to its limit.
int SendOperation::image_cache_trim() { return image_cache.trim_to_size(IMAGE_CACHE_LIMIT); }

} // namespace ostrel
