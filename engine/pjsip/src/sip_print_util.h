#pragma once
// Bounded writing into a print buffer: every append checks the room left and the writer remembers
// an overflow, so printers can write straight through and test once at the end.
#include "pjlib/scanner.h"
#include "pjlib/types.h"

#include <cstring>
#include <string_view>

namespace pjsip_detail {

class BufWriter {
public:
    BufWriter(char* buf, pj_size_t size) : buf_(buf), size_(size) {}
    void put(std::string_view s)
    {
        if (failed_ || size_ - len_ < s.size()) {
            failed_ = true;
            return;
        }
        if (!s.empty())
            std::memcpy(buf_ + len_, s.data(), s.size());
        len_ += s.size();
    }
    void put(char c)
    {
        if (failed_ || len_ >= size_) {
            failed_ = true;
            return;
        }
        buf_[len_++] = c;
    }
    void putUnsigned(unsigned long long v)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (failed_ || size_ - len_ < static_cast<pj_size_t>(n)) {
            failed_ = true;
            return;
        }
        while (n)
            buf_[len_++] = tmp[--n];
    }
    void putInt(long long v)
    {
        if (v < 0) {
            put('-');
            putUnsigned(static_cast<unsigned long long>(-(v + 1)) + 1);
        } else {
            putUnsigned(static_cast<unsigned long long>(v));
        }
    }
    // Appends the output of a printer f(buf, room) that returns its length or -1.
    template <typename F>
    void putWith(F&& f)
    {
        if (failed_)
            return;
        int n = f(buf_ + len_, size_ - len_);
        if (n < 0) {
            failed_ = true;
            return;
        }
        len_ += static_cast<pj_size_t>(n);
    }
    // Appends s with each byte outside the allowed set written as %XX.
    void putEscaped(std::string_view s, const pj::CharClass& allowed)
    {
        static const char hex[] = "0123456789ABCDEF";
        for (unsigned char c : s) {
            if (allowed.has(c)) {
                put(static_cast<char>(c));
            } else {
                put('%');
                put(hex[c >> 4]);
                put(hex[c & 15]);
            }
        }
    }
    bool failed() const { return failed_; }
    pj_size_t length() const { return len_; }
    int result() const { return failed_ ? -1 : static_cast<int>(len_); }
    char* data() const { return buf_; }

private:
    char* buf_;
    pj_size_t size_;
    pj_size_t len_ = 0;
    bool failed_ = false;
};

// Character classes of the SIP grammar (RFC 3261 section 25), shared by the parser and the URI
// printer (which escapes what a class does not allow).
struct CharSets {
    static constexpr const char* kMark = "-_.!~*'()";
    pj::CharClass alnum = pj::chars::alnum;
    pj::CharClass token = pj::CharClass(pj::chars::alnum).add("-.!%*_+`'~");
    pj::CharClass user = pj::CharClass(pj::chars::alnum).add(kMark).add("&=+$,;?/");  // unreserved / user-unreserved
    pj::CharClass passwd = pj::CharClass(pj::chars::alnum).add(kMark).add("&=+$,");   // unreserved / "&" "=" "+" "$" ","
    pj::CharClass param = pj::CharClass(pj::chars::alnum).add(kMark).add("[]/:&+$");  // unreserved / param-unreserved
    pj::CharClass hnv = pj::CharClass(pj::chars::alnum).add(kMark).add("[]/?:+$");    // unreserved / hnv-unreserved
    pj::CharClass host = pj::CharClass(pj::chars::alnum).add("-.");                   // hostname and IPv4 characters
    pj::CharClass word = pj::CharClass(pj::chars::alnum).add("-.!%*_+`'~()<>:\\\"/[]?{}"); // Call-ID word characters
};
inline constexpr CharSets kCharSets{};
inline const CharSets& charsets() { return kCharSets; }

} // namespace pjsip_detail
