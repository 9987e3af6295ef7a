// Fuzz target of the MIME parser: any bytes crack without a fault, every
// entity's offsets lie inside the text and nest inside its parent's, the
// part pointers and the attachment list point into the tree, and the
// reader's operations run over the result. A copy of the message and a
// removal of its first part keep the pointers sound.

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include <cstdint>
#include <cstdlib>

using namespace kx;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool in_tree(const CrackedEmailSection& root, const CrackedEmailSection* p)
{
    if (&root == p)
        return true;
    for (int i = 0; i < root.children.count; ++i)
        if (in_tree(*root.children.at(i), p))
            return true;
    return false;
}

void check_offsets(const CrackedEmailSection& s, int from, int to, int depth)
{
    check(depth <= CRACK_MAX_DEPTH);
    check(s.start >= from && s.start <= s.end && s.end <= to);
    check(s.decoded.length == 0 || s.decoded.capacity == s.decoded.length + 2);
    for (int i = 0; i < s.children.count; ++i)
        check_offsets(*s.children.at(i), s.start, s.end, depth + 1);
}

void check_pointers(const CrackedEmail& email)
{
    check(!email.text_part || in_tree(email, email.text_part));
    check(!email.html_part || in_tree(email, email.html_part));
    for (int i = 0; i < email.attachments.count; ++i)
        check(in_tree(email, email.section_at(i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    String text;
    text.set(data, static_cast<int>(size));
    CrackedEmail email;
    const bool ok = email.crack(text);
    check(ok == !email.crack_failed || size == 0);
    if (size == 0)
        return 0;
    check_offsets(email, 0, text.length, 0);
    check_pointers(email);

    String out;
    email.text_get(out);
    email.text_get_utf8(out);
    email.html_get_wide(out);
    email.display_text_get(out);
    String charset;
    email.all_text_get(out, ALL_TEXT_TO_ANSI, &charset);
    email.html_charset_effective();

    CrackedEmail copy = email;
    check_pointers(copy);
    if (copy.children.count > 0) {
        check(copy.section_remove(copy.children.at(0)));
        check_pointers(copy);
    }
    return 0;
}
