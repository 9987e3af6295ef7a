// The spam scorer object: its settings, its rule sets and their locks.
//
// Rule sets a run reads (curses, clauses, block lists) are immutable once
// built: a setter builds a new set and swaps the shared pointer under the
// set's lock, and a run keeps the pointers it took, so a run never sees a
// set half rebuilt and a setter never waits for a run. The trusted table and
// the hit list are small keyed structures read and written under their own
// locks.

#include "message/kx_spam.h"

#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"

#include <climits>

namespace kx {

namespace {

// Every signed decimal number of the text, in order: a number begins at a
// digit, '+' or '-', and a sign that no digit follows reads as 0. Values
// beyond the 32-bit range stop growing at its ends.
void numbers_scan(const String& text, Vector<int32_t>& out)
{
    // "10, -5 +3" gives 10, -5 and 3; "1-2" gives 1 and -2, because a sign always starts a new
    // number; a text without digits or signs gives none.
    const char* p = text.data;
    const int n = text.length;
    for (int i = 0; i < n;) {
        const char c = p[i];
        const bool digit = c >= '0' && c <= '9';
        if (!digit && c != '+' && c != '-') {
            i++;
            continue;
        }
        bool negative = false;
        if (!digit) {
            negative = c == '-';
            i++;
        }
        int64_t v = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            // Once v has passed the limit, further digits are read but not added. This keeps the
            // 64-bit value from overflowing and stops the rest of a long number from being taken
            // as another one.
            if (v <= INT32_MAX)
                v = v * 10 + (p[i] - '0');
            i++;
        }
        if (negative)
            v = -v;
        if (v > INT32_MAX)
            v = INT32_MAX;
        if (v < INT32_MIN)
            v = INT32_MIN;
        out.add(static_cast<int32_t>(v));
    }
}

// The tree is empty but never null, since curse_count and the setters use it without a test.
std::shared_ptr<SpamCurses> curses_new_empty()
{
    auto curses = std::make_shared<SpamCurses>();
    curses->tree = std::make_shared<CurseTree>();
    for (int32_t s : {25, 30, 45})
        curses->scores.add(s);
    return curses;
}

} // namespace



// Each shared pointer starts with an empty set, because the getters, clause_add and the curse
// setters dereference it without a null test.
SpamFilter::SpamFilter()
    : curses_(curses_new_empty()), clauses_(std::make_shared<Vector<SpamClause>>()),
      blacklists_(std::make_shared<Vector<String>>())
{
}

SpamFilter::~SpamFilter() { rules_clear(); }

// --- Settings ---

void SpamFilter::settings_set(const SpamSettings& settings)
{
    // The scoring lock covers the whole structure, so a run copies either the old settings or the
    // new ones, never a mixture.
    CriticalSectionGuard guard(scoring_lock_);
    settings_ = settings;
}

SpamSettings SpamFilter::settings_get() const
{
    CriticalSectionGuard guard(scoring_lock_);
    return settings_;
}

// The address is part of the settings, so a later settings_set replaces it with the one in its own
// structure.
void SpamFilter::own_address_set(const String& address)
{
    CriticalSectionGuard guard(scoring_lock_);
    settings_.own_address = address;
}

// Gives a run its own copy of the settings and a share in each rule set, after which it can read
// them without locks. The trusted table is not included: is_trusted reads it live.
void SpamFilter::snapshot_take(SpamRun& run) const
{
    CriticalSectionGuard guard(scoring_lock_);
    run.settings = settings_;
    run.scorer = const_cast<SpamFilter*>(this);
    {
        // The set locks are taken one at a time inside the scoring lock. Code that holds a set
        // lock must therefore not ask for the scoring lock, or two threads could wait for each
        // other. Each lock is held just for a pointer copy.
        CriticalSectionGuard g(curse_lock_);
        run.curses = curses_;
    }
    {
        CriticalSectionGuard g(clause_lock_);
        run.clauses = clauses_;
    }
    {
        CriticalSectionGuard g(blacklist_lock_);
        run.blacklists = blacklists_;
    }
}

// --- Rule sets ---

void SpamFilter::rules_clear()
{
    // Empties the rule sets, the hits and the trusted table. The settings and the curse scores
    // stay, since curses_clear carries the scores over.
    blacklists_clear();
    clauses_clear();
    curses_clear();
    hits_clear();
    trusted_clear();
}

void SpamFilter::blacklists_set(const String& text)
{
    Vector<String> parts;
    text.split(parts, ",;", 2 | 4 | 8);
    auto list = std::make_shared<Vector<String>>();
    for (int i = 0; i < parts.count; i++) {
        const String& name = *parts.at(i);
        bool repeated = false;
        // A repeated name is dropped and the first one keeps its place, so the order of the text
        // is the order of the list. The walk is quadratic in the number of names, but runs before
        // the lock is taken.
        for (int j = 0; j < list->count && !repeated; j++)
            repeated = list->at(j)->equals(name);
        if (!repeated)
            list->add(name);
    }
    CriticalSectionGuard guard(blacklist_lock_);
    blacklists_ = std::move(list);
}

void SpamFilter::blacklists_clear()
{
    auto empty = std::make_shared<Vector<String>>();
    CriticalSectionGuard guard(blacklist_lock_);
    blacklists_ = std::move(empty);
}

Vector<String> SpamFilter::blacklists_get() const
{
    // Returns a copy made under the lock, so the caller's list does not change with a later
    // setter.
    CriticalSectionGuard guard(blacklist_lock_);
    return *blacklists_;
}

void SpamFilter::curse_scores_set(const String& text)
{
    auto curses = std::make_shared<SpamCurses>();
    numbers_scan(text, curses->scores);
    // The scores are never left empty: a text without any number gives the single score 10.
    if (curses->scores.count == 0)
        curses->scores.add(10);
    // Scores and tree share one object but are set separately, so the new object takes over the
    // current tree. Reading the tree and swapping the pointer must happen under one hold of the
    // lock; otherwise a curses_set in between would be lost.
    CriticalSectionGuard guard(curse_lock_);
    curses->tree = curses_->tree;
    curses_ = std::move(curses);
}

void SpamFilter::curses_set(const String& text)
{
    auto tree = std::make_shared<CurseTree>();
    Vector<String> lines;
    text.split(lines, "", 2 | 4);
    const uint32_t mark = 0;
    for (int i = 0; i < lines.count; i++) {
        String& line = *lines.at(i);
        // The length is tested after normalizing, so it is the normalized phrase that needs at
        // least 3 bytes; shorter ones are dropped.
        spam_text_normalize(line, false);
        if (line.length > 2)
            tree->add(line, &mark);
    }
    auto curses = std::make_shared<SpamCurses>();
    curses->tree = std::move(tree);
    // The tree was built without the lock; only taking over the current scores and the swap need
    // it.
    CriticalSectionGuard guard(curse_lock_);
    curses->scores = curses_->scores;
    curses_ = std::move(curses);
}

// Removes the phrases but keeps the scores, so a later curses_set works with the same ones.
void SpamFilter::curses_clear()
{
    auto curses = std::make_shared<SpamCurses>();
    curses->tree = std::make_shared<CurseTree>();
    CriticalSectionGuard guard(curse_lock_);
    curses->scores = curses_->scores;
    curses_ = std::move(curses);
}

Vector<int32_t> SpamFilter::curse_scores_get() const
{
    CriticalSectionGuard guard(curse_lock_);
    return curses_->scores;
}

int SpamFilter::curse_count() const
{
    CriticalSectionGuard guard(curse_lock_);
    return curses_->tree->entry_count;
}

void SpamFilter::clauses_clear()
{
    auto empty = std::make_shared<Vector<SpamClause>>();
    CriticalSectionGuard guard(clause_lock_);
    clauses_ = std::move(empty);
}

// Copies the whole list, adds to the copy and swaps it in, because runs may still be reading the
// old list. The lock spans all of it, unlike in the other setters: two additions that started from
// the same list would lose one clause.
void SpamFilter::clause_add(const SpamClause& clause)
{
    CriticalSectionGuard guard(clause_lock_);
    auto list = std::make_shared<Vector<SpamClause>>(*clauses_);
    list->add(clause);
    clauses_ = std::move(list);
}

int SpamFilter::clause_count() const
{
    CriticalSectionGuard guard(clause_lock_);
    return clauses_->count;
}

// Hits gather over all runs until hits_take or hits_clear, so an index can stand for a clause that
// fired on several messages.
void SpamFilter::hit_record(int index)
{
    CriticalSectionGuard guard(hit_lock_);
    hits_.add(index);
}

void SpamFilter::hits_take(List<int>& out)
{
    out.clear();
    CriticalSectionGuard guard(hit_lock_);
    // Moved out and cleared under one lock, so each hit is handed over once and one recorded
    // meanwhile waits for the next call. The clear after the move leaves the list in a known empty
    // state.
    out = std::move(hits_);
    hits_.clear();
}

void SpamFilter::hits_clear()
{
    CriticalSectionGuard guard(hit_lock_);
    hits_.clear();
}

// --- Trusted senders ---

void SpamFilter::trusted_set(const String& text)
{
    Vector<String> addresses;
    // Parsed before the lock is taken, so is_trusted waits only while the table is filled.
    address_list_parse(text, addresses, 0);
    CriticalSectionGuard guard(trusted_lock_);
    trusted_.init(hash_chains_for(addresses.count));
    for (int i = 0; i < addresses.count; i++) {
        String& a = *addresses.at(i);
        a.trim_left();
        a.trim_right();
        if (a.length == 0)
            continue;
        // is_trusted looks up lower-case keys, so an entry stored with capitals would never be
        // found.
        a.to_lower_ascii();
        trusted_.set(a, true);
    }
}

void SpamFilter::trusted_clear()
{
    CriticalSectionGuard guard(trusted_lock_);
    trusted_.clear();
}

bool SpamFilter::trusted_domain_add(const char* address)
{
    EmailAddress parsed;
    String text;
    text.append_cstr(address);
    if (!parsed.parse(text) || parsed.address.length == 0)
        return false;
    String key("*@", parsed.domain);
    key.to_lower_ascii();
    CriticalSectionGuard guard(trusted_lock_);
    if (trusted_.find(key))
        return false;
    // Sized here only while it has no entries, so none can be lost.
    if (trusted_.count == 0)
        trusted_.init(hash_chains_for(100));
    return trusted_.set(key, true);
}

bool SpamFilter::is_trusted(const char* address)
{
    String text;
    text.append_cstr(address);
    String a = email_address_of(text);
    if (a.length == 0)
        return false;
    a.to_lower_ascii();
    // Held for the whole walk, so all lookups see the same table.
    CriticalSectionGuard guard(trusted_lock_);
    if (trusted_.find(a))
        return true;
    const int at = a.find_char('@');
    if (at < 0)
        return false;
    String d;
    d.set(a.data + at + 1, a.length - at - 1);
    for (;;) {
        // A single label (org) or a dotted number ends the walk.
        if (!domain_name_is_valid(d, DOMAIN_NO_IPV4))
            return false;
        if (trusted_.find(String("*@", d)))
            return true;
        const int dot = d.find_char('.');
        if (dot < 0)
            return false;
        // Drops the first label and its dot, so the name gets shorter on each pass and the loop
        // must end.
        d.remove_first(dot + 1);
    }
}

int SpamFilter::trusted_count() const
{
    CriticalSectionGuard guard(trusted_lock_);
    return trusted_.count;
}

// --- Reading the settings page ---

namespace {

// Wraps the caller's lookup function. A fallback applies only when a key is not there; a value
// that is present but unreadable counts as off or 0.
struct SettingReader {
    SpamSettingGet get;
    void* data;

    bool text(const char* key, String& out) const { return get && get(key, out, data); }
    bool flag(const char* key, bool fallback) const
    {
        String v;
        if (!text(key, v))
            return fallback;
        v.trim_left();
        v.trim_right();
        // Anything other than these four spellings is off, so "on" or an empty value turns a flag
        // off even if its fallback is true.
        return v.equals_cstr("1") || v.equals_cstr_i("true") || v.equals_cstr_i("yes") || v.equals_cstr("+");
    }
    int number(const char* key, int fallback) const
    {
        String v;
        if (!text(key, v))
            return fallback;
        Vector<int32_t> numbers;
        numbers_scan(v, numbers);
        // The first number counts and the rest is ignored: "25 of 100" gives 25.
        return numbers.count > 0 ? *numbers.at(0) : 0;
    }
    // A weight behind a check box: its value when checked, else 0.
    void checked(int32_t& field, const char* box, const char* key) const
    {
        const int value = number(key, field);
        // Without the box key, the old weight decides: 20 with a new value of 35 becomes 35, but a
        // weight of 0 stays 0 until its box is checked. The old field is read by both calls before
        // it is overwritten.
        field = flag(box, field != 0) ? value : 0;
    }
};

} // namespace

// The values in s on entry are the fallbacks, so fill it with current or default settings first.
// No lock is taken; the structure is the caller's own.
void spam_settings_read(SpamSettings& s, SpamSettingGet get, void* data)
{
    const SettingReader r{get, data};
    s.spam_threshold = r.number("SpamThreshold", s.spam_threshold);
    // Also catches a threshold without digits, which number returns as 0.
    if (s.spam_threshold <= 0)
        s.spam_threshold = 100;
    const int quarantine = r.number("QuarantineThreshold", s.quarantine_threshold);
    // Switching quarantine off sets the highest possible threshold instead of a separate flag.
    // Without the key it counts as on.
    s.quarantine_threshold = r.flag("UseQuarantine", true) ? quarantine : INT32_MAX;

    r.checked(s.ip_hyperlink_penalty, "PenalizeIPHyperlink", "IPHyperlinkPenalty");
    r.checked(s.base64_penalty, "PenalizeBase64", "Base64Penalty");
    r.checked(s.bad_from_penalty, "PenalizeBadFrom", "BadFromPenalty");
    r.checked(s.from_equals_to_penalty, "PenalizeFromEqualsTo", "FromEqualsToPenalty");
    r.checked(s.bad_date_penalty, "PenalizeBadDate", "BadDatePenalty");
    r.checked(s.unresolvable_link_penalty, "PenalizeUnresolvableLink", "UnresolvableLinkPenalty");
    r.checked(s.misdirected_link_penalty, "PenalizeMisdirectedLink", "MisdirectedLinkPenalty");
    r.checked(s.illegal_link_penalty, "PenalizeIllegalLink", "IllegalLinkPenalty");
    r.checked(s.to_different_penalty, "UseToDifferentPenalty", "ToDifferentPenalty");
    r.checked(s.no_to_penalty, "UseNoToPenalty", "NoToPenalty");
    r.checked(s.subject_same_case_penalty, "PenalizeSubjectSameCase", "SubjectSameCasePenalty");
    r.checked(s.foreign_charset_penalty, "PenalizeForeignCharset", "ForeignCharsetPenalty");
    r.checked(s.leading_image_penalty, "PenalizeLeadingImage", "LeadingImagePenalty");
    r.checked(s.one_line_html_penalty, "PenalizeOneLineHTML", "OneLineHTMLPenalty");
    r.checked(s.return_path_penalty, "PenalizeReturnPath", "ReturnPathPenalty");
    r.checked(s.image_spam_penalty, "PenalizeImageSpam", "ImageSpamPenalty");
    r.checked(s.long_link_penalty, "PenalizeLongLink", "LongLinkPenalty");

    // Here the flag and the weight stay separate fields: an unchecked box leaves symbol_penalty at
    // its value, unlike the weights above.
    s.penalize_symbols = r.flag("PenalizeSymbols", s.penalize_symbols);
    s.symbol_penalty = r.number("SymbolPenalty", s.symbol_penalty);
    s.symbol_threshold = r.number("SymbolThreshold", s.symbol_threshold);
    s.image_spam_threshold = r.number("ImageSpamThreshold", s.image_spam_threshold);
    s.long_link_threshold = r.number("LongLinkThreshold", s.long_link_threshold);

    // Awards and penalties of a signature kind count only when it is
    // tested, and never below 0: a negative award would be a penalty for
    // a good signature.
    auto signature = [&r](int32_t& field, const char* tested, const char* key) {
        // Unlike in checked, a missing box counts as on, so an award of 15 survives without its
        // key; an award of -5 becomes 0.
        const int value = r.number(key, field);
        field = r.flag(tested, true) && value > 0 ? value : 0;
    };
    signature(s.dk_award, "DK_Tested", "DK_Award");
    signature(s.dk_penalty, "DK_Tested", "DK_Penalty");
    signature(s.dkim_award, "DKIM_Tested", "DKIM_Award");
    signature(s.dkim_penalty, "DKIM_Tested", "DKIM_Penalty");

    r.checked(s.route_blacklist_penalty, "RoutingBlacklisting", "RouteBlacklistPenalty");
    r.checked(s.link_blacklist_penalty, "LinkBlacklisting", "LinkBlacklistPenalty");

    String patterns;
    // An absent key keeps the old patterns, while a present but empty value replaces them.
    if (r.text("RestrictedAttachments2", patterns))
        s.restricted_attachments = patterns;
}

// Replaces only the sets whose key is there and leaves the others as they are. A key with an empty
// text still calls its setter, so an empty "CurseScore" gives the single score 10.
void spam_rules_read(SpamFilter& scorer, SpamSettingGet get, void* data)
{
    if (!get)
        return;
    String text;
    if (get("Blacklists", text, data))
        scorer.blacklists_set(text);
    if (get("Curses", text, data))
        scorer.curses_set(text);
    // Phrases and scores may be read in either order, because each setter carries over the other's
    // part.
    if (get("CurseScore", text, data))
        scorer.curse_scores_set(text);
    if (get("Friends", text, data))
        scorer.trusted_set(text);
}

} // namespace kx
