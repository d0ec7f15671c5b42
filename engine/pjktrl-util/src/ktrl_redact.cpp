#include "pjktrl-util/ktrl_redact.h"

#include <array>
#include <cctype>

namespace ktrl {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kEndMsg = "--end msg--";
// Proxy-Authorization is covered by its "Authorization:" suffix.
constexpr std::array<std::string_view, 2> kSecretHeaders = {"P-Ext-Token", "Authorization"};

// ASCII case folding: the names are ASCII, and a byte outside it never equals one of their letters.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_name(std::string_view text, std::string_view name)
{
    if (text.size() < name.size())
        return false;
    text.remove_prefix(text.size() - name.size());
    for (size_t k = 0; k < name.size(); ++k)
        if (fold(text[k]) != fold(name[k]))
            return false;
    return true;
}

// Position of NAME followed by optional blanks and ':' in LINE (case-insensitive), and the colon's index. The
// line is scanned from colon to colon: the first colon with NAME before it (past any blanks) belongs to NAME's
// first such place, the name holding neither a blank nor a colon.
bool find_header(std::string_view line, std::string_view name, size_t* colon)
{
    for (size_t c = line.find(':'); c != std::string_view::npos; c = line.find(':', c + 1)) {
        size_t e = c;
        while (e > 0 && (line[e - 1] == ' ' || line[e - 1] == '\t'))
            --e;
        if (ends_with_name(line.substr(0, e), name)) {
            *colon = c;
            return true;
        }
    }
    return false;
}

std::string_view trim_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool is_sip_start_line(std::string_view line)
{
    line = trim_cr(line);
    // Start lines may follow a log prefix ("...:\n" puts them at a line start, but be lenient).
    if (line.starts_with("SIP/2.0 "))
        return true;
    if (!line.ends_with(" SIP/2.0"))
        return false;
    size_t sp = line.find(' ');
    if (sp == 0 || sp == std::string_view::npos)
        return false;
    for (size_t i = 0; i < sp; ++i)
        if (!std::isupper(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

std::string redact_line(std::string_view line)
{
    for (auto name : kSecretHeaders) {
        size_t colon = 0;
        if (find_header(line, name, &colon)) {
            std::string out(line.substr(0, colon + 1));
            out += ' ';
            out += kMask;
            if (line.ends_with('\r'))
                out += '\r';
            return out;
        }
    }
    return std::string(line);
}

} // namespace

std::string redact_secrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_msg = false, in_body = false, body_masked = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        bool last = nl == std::string_view::npos;
        std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
        std::string_view bare = trim_cr(line);
        if (bare == kEndMsg) {
            in_msg = in_body = false;
            out.append(line);
        } else if (in_body) {
            if (!body_masked && !bare.empty()) {
                out.append(kMask);
                body_masked = true;
            } else if (body_masked) {
                // Folded into the single mask: drop the line and its line break.
                pos = last ? text.size() + 1 : nl + 1;
                continue;
            }
        } else if (in_msg && bare.empty()) {
            in_body = true;
            body_masked = false;
            out.append(line);
        } else {
            if (is_sip_start_line(line))
                in_msg = true;
            out.append(redact_line(line));
        }
        if (last)
            break;
        out += '\n';
        pos = nl + 1;
    }
    return out;
}

} // namespace ktrl
