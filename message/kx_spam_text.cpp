// Spam text normalisation and the curse tree.
//
// Spam writers disguise words with blanks, punctuation, digits and accented
// or look-alike letters. Curses and message text are both folded by one
// table into lower-case letters before they are compared, so "C @ $ H",
// "Ca$h" and "CASH" all read as "cash". The folded curses sit in a ternary
// search tree that finds every curse of a text in one pass.

#include "message/kx_spam.h"

#include <array>
#include <vector>

namespace kx {

namespace {

// The folding table over Windows-1252 bytes: every byte not named below
// folds to a blank. 'l' and 'L' fold to 'i' on purpose (they and '1', '!',
// '|' are written for one another), so folded text never holds an 'l'.
struct FoldGroup {
    char result;
    const char* bytes; // zero-terminated list; ranges written out
};

constexpr std::array<unsigned char, 256> fold_table_build()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; i++)
        t[i] = ' ';
    for (int c = 'a'; c <= 'z'; c++) {
        t[c] = static_cast<unsigned char>(c);
        t[c - 'a' + 'A'] = static_cast<unsigned char>(c);
    }
    auto set = [&t](unsigned char result, std::initializer_list<int> bytes) {
        for (int b : bytes)
            t[b] = result;
    };
    auto range = [&t](unsigned char result, int first, int last) {
        for (int b = first; b <= last; b++)
            t[b] = result;
    };
    set('a', {'@', 0xAA});
    range('a', 0xC0, 0xC6);
    range('a', 0xE0, 0xE6);
    set('b', {0xDF});
    set('c', {0xA2, 0xA9, 0xC7, 0xE7});
    set('d', {0xD0});
    set('e', {0x80});
    range('e', 0xC8, 0xCB);
    range('e', 0xE8, 0xEB);
    set('f', {0x83});
    set('i', {'!', '/', '1', 'L', 'l', '[', ']', '|', 0xA1, 0xA3, 0xA6, 0xB9});
    range('i', 0xCC, 0xCF);
    range('i', 0xEC, 0xEF);
    set('n', {0xD1, 0xF1});
    set('o', {'0', 0xA4, 0xB0, 0xBA, 0xD8, 0xF0, 0xF8});
    range('o', 0xD2, 0xD6);
    range('o', 0xF2, 0xF6);
    set('p', {0xFE});
    set('r', {0xAE});
    set('s', {'$', 0x8A, 0x9A, 0xA7});
    set('t', {'+', 0x86});
    set('u', {0xB5});
    range('u', 0xD9, 0xDC);
    range('u', 0xF9, 0xFC);
    set('x', {0x9B, 0xD7});
    set('y', {0x9F, 0xA5, 0xDD, 0xFD, 0xFF});
    set('z', {0x8E, 0x9E});
    return t;
}

constexpr std::array<unsigned char, 256> fold_table = fold_table_build();

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

char lookalike_fold(char c) { return static_cast<char>(fold_table[static_cast<unsigned char>(c)]); }

void spam_text_normalize(String& text, bool keep_blanks)
{
    // One pass from the front: the output never outruns the input, so it
    // is written over the text itself.
    char* p = text.data;
    const int n = text.length;
    int out = 0;
    for (int i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (keep_blanks && is_ascii_letter(c)) {
            p[out++] = static_cast<char>(c | 0x20);
            continue;
        }
        if (c == '\\' && i + 1 < n && p[i + 1] == '/') {
            p[out++] = 'v'; // "\/" is a V
            i++;
            continue;
        }
        const char f = static_cast<char>(fold_table[c]);
        if (f == ' ') {
            if (!keep_blanks)
                continue;
            if (out > 0 && p[out - 1] == ' ')
                continue; // runs of blanks collapse to one
        }
        p[out++] = f;
    }
    if (out != n)
        text.set_length(out);
}

// --- CurseNode ---

void CurseNode::children_free()
{
    value.reset();
    // Subtrees are taken apart through a list of our own: a phrase of a
    // thousand bytes is a chain a thousand nodes deep.
    std::vector<std::unique_ptr<CurseNode>> pending;
    auto take = [&pending](CurseNode& node) {
        if (node.low)
            pending.push_back(std::move(node.low));
        if (node.equal)
            pending.push_back(std::move(node.equal));
        if (node.high)
            pending.push_back(std::move(node.high));
    };
    take(*this);
    while (!pending.empty()) {
        std::unique_ptr<CurseNode> node = std::move(pending.back());
        pending.pop_back();
        take(*node);
        // node's children are gone, so its destructor does not walk further.
    }
}

// --- CurseTree ---

void CurseTree::insert(const char* text, int n, const uint32_t* value)
{
    if (n == KX_ALL)
        n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n <= 0 || !text) {
        if (!empty_value) {
            empty_value = std::make_unique<uint32_t>(value ? *value : 0);
            entry_count++;
        }
        return;
    }
    if (entry_count < 1 || (entry_count == 1 && empty_value))
        root.key = static_cast<int8_t>(text[0]);

    CurseNode* node = &root;
    for (int k = 0;; k++) {
        const int8_t c = static_cast<int8_t>(text[k]);
        while (c != node->key) {
            std::unique_ptr<CurseNode>& child = c < node->key ? node->low : node->high;
            if (!child)
                child = std::make_unique<CurseNode>(c);
            node = child.get();
        }
        if (k == n - 1)
            break;
        if (!node->equal)
            node->equal = std::make_unique<CurseNode>(static_cast<int8_t>(text[k + 1]));
        node = node->equal.get();
    }
    if (node->value)
        return; // the phrase was present: its value stays
    node->value = std::make_unique<uint32_t>(value ? *value : 0);
    entry_count++;
}

uint32_t* CurseTree::match_at(const char* text, int n, int* length) const
{
    if (n == KX_ALL)
        n = text ? static_cast<int>(std::strlen(text)) : 0;
    if (n <= 0 || !text)
        return nullptr;
    const CurseNode* node = &root;
    int matched = 0;
    for (int i = 0;; i++) {
        const int8_t c = static_cast<int8_t>(text[i]);
        while (c != node->key) {
            node = c < node->key ? node->low.get() : node->high.get();
            if (!node)
                return nullptr;
        }
        matched++;
        if (node->value) {
            if (length)
                *length = matched;
            return node->value.get();
        }
        if (--n == 0)
            return nullptr;
        node = node->equal.get();
        if (!node)
            return nullptr;
    }
}

uint32_t* CurseTree::find_next(const char* text, int n, String* matched, int* position) const
{
    if (entry_count < 1 || !text)
        return nullptr;
    if (n == KX_ALL)
        n = static_cast<int>(std::strlen(text));
    int start = position ? *position : 0;
    if (start < 0)
        start = 0;
    int remaining = n - start;
    if (remaining < 1)
        return nullptr;
    int len = 0;
    uint32_t* v = nullptr;
    for (;;) {
        v = match_at(text + start, remaining, &len);
        if (v)
            break;
        start++;
        if (--remaining < 1)
            return nullptr;
    }
    if (matched)
        matched->set(text + start, len);
    if (position)
        *position = start;
    return v;
}

void CurseTree::clear()
{
    root.children_free();
    root.key = 0;
    empty_value.reset();
    entry_count = 0;
}

} // namespace kx
