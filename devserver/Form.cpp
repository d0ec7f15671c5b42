/*
 * Turns a request's text fields into name and value pairs and looks values up by name. Both
 * lookups rebuild the list through formFields, so they agree on what counts as a field.
 */
#include "Form.h"

#include <stdexcept>
#include <string>

namespace devserver {

long long numberOf(const std::string& text)
{
    try {
        // Parsing stops at the first non-digit, so "12abc" gives 12; "abc" throws and ends as 0.
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

FormFields decodeUrlEncoded(const std::string& body)
{
    FormFields out;
    size_t pos = 0;
    // `pos` may equal the size: "a=1&" yields a last pair with empty name and value, while an
    // empty body yields none.
    while (pos <= body.size() && !body.empty()) {
        size_t amp = body.find('&', pos);
        std::string pair = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        // Splitting at the first '=' and before decoding keeps "a=b=c" as value "b=c" and an
        // encoded "%26" inside its value.
        size_t eq = pair.find('=');
        std::string k = pair.substr(0, eq), v = eq == std::string::npos ? "" : pair.substr(eq + 1);
        out.emplace_back(httplib::detail::decode_url(k, true), httplib::detail::decode_url(v, true));
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return out;
}

FormFields formFields(const httplib::Request& req)
{
    FormFields out;
    if (req.is_multipart_form_data()) {
        for (const auto& [name, part] : req.files)
            if (part.filename.empty())
                out.emplace_back(name, part.content);
        return out;
    }
    for (const auto& [name, value] : req.params)
        out.emplace_back(name, value);
    return out;
}

std::string formValue(const httplib::Request& req, const std::string& name)
{
    for (const auto& [k, v] : formFields(req))
        if (k == name)
            return v;
    return {};
}

std::string oversizedField(const httplib::Request& req)
{
    // Checked for multipart requests too, whose query fields formFields leaves out.
    for (const auto& [name, value] : req.params)
        if (value.size() > kMaxFieldBytes)
            return name;
    for (const auto& [name, part] : req.files)
        if (part.filename.empty() && part.content.size() > kMaxFieldBytes)
            return name;
    return {};
}

std::vector<std::string> formValues(const httplib::Request& req, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : formFields(req))
        if (key == name)
            out.push_back(value);
    return out;
}


} // namespace devserver
