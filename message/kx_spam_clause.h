#pragma once
// Spam clauses: the rules the user writes in the spam settings' clause
// table, and the field lists of a message that they look at.
//
// A clause names where to look (a location code), how to compare (a method
// code), a text and a score added when it holds. One scoring run builds the
// message's field lists once (SpamFields) and tries every clause on them in
// list order; a clause fires at most once per message and writes one
// "X-Spam-Clause" line naming the list where it matched.
//
// Reentrant: the clause test reads the clause list and the field lists and
// writes only the caller's score, header text and hit list.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class CrackedEmail;

// Location codes (the "Where" column). Each names a field list, except
// SPAM_WHERE_ANYWHERE and SPAM_WHERE_BODY (ranges of lists) and
// SPAM_WHERE_HEADER_EXISTS (a header's name).
enum : int {
    SPAM_WHERE_ANYWHERE = 0,
    SPAM_WHERE_BODY = 1,
    SPAM_WHERE_BODY_TEXT = 2,
    SPAM_WHERE_BODY_HTML = 3,
    SPAM_WHERE_SUBJECT = 4,
    SPAM_WHERE_FROM = 5,
    SPAM_WHERE_TO = 6,
    SPAM_WHERE_CC = 7,
    SPAM_WHERE_IP_ADDRESS = 8,
    SPAM_WHERE_ATTACHMENT_NAME = 9,
    SPAM_WHERE_ATTACHMENT_EXTENSION = 10,
    SPAM_WHERE_ATTACHMENT_CONTENTS = 11,
    SPAM_WHERE_HEADER_EXISTS = 12,
    SPAM_WHERE_LINK_EXTENSION = 13,
    SPAM_WHERE_REPLY_TO = 14,
    SPAM_WHERE_COUNT = 15,
};

// Method codes (the "How" column).
enum : int {
    SPAM_HOW_EXACT = 0,
    SPAM_HOW_ADDRESS = 1,
    SPAM_HOW_CONTAINS = 2,
    SPAM_HOW_PREFIX = 3,
    SPAM_HOW_SUFFIX = 4,
    SPAM_HOW_DOMAIN = 5,
    SPAM_HOW_COUNT = 6,
};

// One user rule. Codes outside their ranges are kept as given: such a
// clause never fires (spam_clause_check tells the settings page why).
struct SpamClause {
    int32_t where = 0;
    int32_t how = 0;
    String text;
    int32_t score = 0; // added when the clause holds; may be negative
    // Methods 0, 2, 3 and 4 compare exactly when set, else ignoring ASCII
    // case; the other methods always ignore case.
    uint8_t case_sensitive = 0;
};

// score + n, held at the ends of the 32-bit range instead of wrapping
// (weights and clause scores are the user's and are applied as they stand).
inline void spam_score_add(int& score, int n)
{
    const int64_t sum = static_cast<int64_t>(score) + n;
    score = sum > 2147483647LL ? 2147483647 : sum < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(sum);
}

// Display names of the codes ("Anywhere", "is exactly", ...); null outside
// 0-14 and 0-5.
const char* spam_clause_where_name(int code);
const char* spam_clause_how_name(int code);

// Why a clause can never fire, as a sentence for the settings page: a code
// out of range, or an empty text. True, error untouched, when it can.
bool spam_clause_check(const SpamClause& clause, String& error);

// One row of a clause table as text ("Where", "How", "What", "Score",
// "Case sensitive"): Where and How by display name (ASCII case ignored) or
// by code number, the score a signed decimal number, the case flag "1",
// "0", "yes", "no", "true", "false" or empty (no). False, with the reason
// in error and out untouched, when a column does not read or the clause
// could never fire.
bool spam_clause_from_columns(const String& where, const String& how, const String& what, const String& score,
                              const String& case_flag, SpamClause& out, String& error);

// Keeps the first 200 entries, lower-cases them (A-Z), strips dots at both
// ends, drops empty entries, and removes every entry that is a subdomain of
// another one; of equal entries the first stays. So each family of names
// is left with its top-most name, once.
void domain_list_normalize(Vector<String>& list);

// What one scoring run extracts from the message for the clauses and the
// message tests. Indexes of lists are location codes; lists 0, 1 and 12
// stay empty, list 13 (link extensions) is filled by the link tests.
struct SpamFields {
    Vector<String> lists[SPAM_WHERE_COUNT];
    // The HTML body as plain text (ANSI code page, not wrapped, no link
    // targets), trimmed of blanks, tabs, CR, LF and 0xA0.
    String html_text;
    // List 2 is the HTML text because the message's plain text was blank.
    bool text_from_html = false;
    // Hosts the links of the plain text (list 2) and of the HTML body
    // (list 3) point to, each normalised.
    Vector<String> text_hosts;
    Vector<String> html_hosts;

    // The one text of a single-text list (2-8, 14); empty when absent.
    const String& text(int list) const;
    String& text(int list);

    void clear();
};

// Fills fields from the parsed message (what it held before is dropped).
void spam_fields_build(const CrackedEmail& message, SpamFields& fields);

// The clause test: each clause in order, each at most once. For a clause
// that fires, score grows by its score, its "X-Spam-Clause" line is
// appended to header_text and its index to fired (when given). Returns
// the number of clauses that fired.
int spam_clauses_apply(const Vector<SpamClause>& clauses, const CrackedEmail& message, const SpamFields& fields,
                       int& score, String& header_text, Vector<int>* fired);

// Whether one clause holds for the message: on true, found_list receives
// the list where it matched (SPAM_WHERE_HEADER_EXISTS for that location).
bool spam_clause_matches(const SpamClause& clause, const CrackedEmail& message, const SpamFields& fields,
                         int& found_list);

// The clause text as the header line shows it: at most 40 bytes (a longer
// text becomes its first 37 and "..."), CR and LF trimmed from the ends,
// every other line break one blank.
String spam_clause_shown_text(const String& text);

} // namespace kx
