// The reason-phrase table of the stack (RFC 3261 and its extensions), codes 0..709.
#include "pjsip/sip_msg.h"

#include "pjlib/string.h"

#include <mutex>
#include <vector>

namespace {

struct Phrase {
    int code;
    const char* text;
};

// Each code must lie below PJSIP_STATUS_TEXT_COUNT, since table() uses it as an index without a
// check. A text may occur twice: "Not Acceptable" stands at 406 and 606.
const Phrase kPhrases[] = {
    {100, "Trying"},
    {180, "Ringing"},
    {181, "Call Is Being Forwarded"},
    {182, "Queued"},
    {183, "Session Progress"},
    {199, "Early Dialog Terminated"},
    {200, "OK"},
    {202, "Accepted"},
    {204, "No Notification"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {305, "Use Proxy"},
    {380, "Alternative Service"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Conditional Request Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Unsupported URI Scheme"},
    {417, "Unknown Resource-Priority"},
    {420, "Bad Extension"},
    {421, "Extension Required"},
    {422, "Session Interval Too Small"},
    {423, "Interval Too Brief"},
    {424, "Bad Location Information"},
    {428, "Use Identity Header"},
    {429, "Provide Referrer Identity"},
    {430, "Flow Failed"},
    {433, "Anonymity Disallowed"},
    {436, "Bad Identity-Info"},
    {437, "Unsupported Certificate"},
    {438, "Invalid Identity Header"},
    {439, "First Hop Lacks Outbound Support"},
    {440, "Max-Breadth Exceeded"},
    {469, "Bad Info Package"},
    {470, "Consent Needed"},
    {480, "Temporarily Unavailable"},
    {481, "Call/Transaction Does Not Exist"},
    {482, "Loop Detected"},
    {483, "Too Many Hops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
    {487, "Request Terminated"},
    {488, "Not Acceptable Here"},
    {489, "Bad Event"},
    {490, "Request Updated"},
    {491, "Request Pending"},
    {493, "Undecipherable"},
    {494, "Security Agreement Required"},
    {500, "Server Internal Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Server Time-out"},
    {505, "Version Not Supported"},
    {513, "Message Too Large"},
    {555, "Push Notification Service Not Supported"},
    {580, "Precondition Failure"},
    {600, "Busy Everywhere"},
    {603, "Decline"},
    {604, "Does Not Exist Anywhere"},
    {606, "Not Acceptable"},
    {607, "Unwanted"},
    {608, "Rejected"},
    {701, "No response from destination"},
    {702, "Unable to resolve destination"},
    {703, "Error sending message to destination"},
};

// Filled by table() on its first call; read it through that function, as the entries are unset
// before.
pj_str_t g_table[PJSIP_STATUS_TEXT_COUNT];

// Every slot first gets the default text, then the known codes overwrite theirs. The order
// matters: the default pass run second would wipe the phrases.
const pj_str_t* table()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Static because the slots keep a pointer to it. As they share this one pointer, the
        // lookups below recognise a default slot by address, without comparing text.
        static char def[] = "Default status message";
        for (auto& e : g_table)
            e = pj_str(def);
        for (const auto& p : kPhrases)
            g_table[p.code] = pj_str(const_cast<char*>(p.text));
    });
    return g_table;
}

} // namespace

// Never returns null. A code outside the range gets slot 0, the default text; an unlisted code
// such as 299 finds the same text in its own slot.
const pj_str_t* pjsip_get_status_text(int code)
{
    const pj_str_t* t = table();
    return (code >= 100 && code < PJSIP_STATUS_TEXT_COUNT) ? &t[code] : &t[0];
}

// Ignores case and returns the lowest matching index: "ok" gives 200, "Not Acceptable" gives 406,
// the default text gives 0 and an unknown phrase -1.
int pjsip_status_text_to_code(std::string_view phrase)
{
    // The first index of each text, in increasing order: the indices with a phrase of their own and
    // the first of those left at the default text (the table does not change once made).
    static const std::vector<int> firsts = [] {
        const pj_str_t* t = table();
        std::vector<int> v;
        bool defaultSeen = false;
        for (int i = 0; i < PJSIP_STATUS_TEXT_COUNT; ++i) {
            const bool isDefault = t[i].ptr == t[0].ptr; // index 0 has no phrase of its own
            // Keeps index 0 as the one entry for the default text and drops the later default
            // slots, so a search compares far fewer strings.
            if (!isDefault || !defaultSeen)
                v.push_back(i);
            defaultSeen |= isDefault;
        }
        return v;
    }();
    const pj_str_t* t = table();
    for (int i : firsts)
        if (pj_iequals(t[i].view(), phrase))
            return i;
    return -1;
}

// Here code is a hint that saves the search when phrase is that code's own text. The answer is the
// same as without it: "Not Acceptable" with 606 still gives 406, not 606. A wrong or out-of-range
// hint falls back to the full search.
int pjsip_status_text_to_code(std::string_view phrase, int code)
{
    // For each index, what the lookup above answers for its own phrase (the first index of that text;
    // 0 for the default text, which index 0 holds).
    static const std::vector<int> first_of = [] {
        const pj_str_t* t = table();
        std::vector<int> v(PJSIP_STATUS_TEXT_COUNT);
        // Runs the search once per phrase at the first call; default slots are set to 0 directly.
        for (int i = 0; i < PJSIP_STATUS_TEXT_COUNT; ++i)
            v[i] = t[i].ptr == t[0].ptr ? 0 : pjsip_status_text_to_code(t[i].view());
        return v;
    }();
    if (code >= 0 && code < PJSIP_STATUS_TEXT_COUNT && pj_iequals(table()[code].view(), phrase))
        return first_of[code];
    return pjsip_status_text_to_code(phrase);
}

// Unlike pjsip_get_status_text, an index out of range gives null, so a caller can walk the table
// until it ends. Indices below 100 are valid and hold the default text.
const pj_str_t* pjsip_status_text_by_index(int index)
{
    if (index < 0 || index >= PJSIP_STATUS_TEXT_COUNT)
        return nullptr;
    return &table()[index];
}
