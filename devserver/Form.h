#pragma once
// Reading the form fields of a request, and the limits on them.
#include <httplib.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

// The longest text field a form may carry (url-encoded, query or multipart text part), in bytes.
inline constexpr std::size_t kMaxFieldBytes = 4096;

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Decodes an application/x-www-form-urlencoded body, keeping the order and repeats of fields.
FormFields decodeUrlEncoded(const std::string& body);
// The form fields of a request (url-encoded body, query, or multipart text parts; files excluded), by name: a
// repeated field's values keep the order they were sent in, different names do not (pair repeated fields by
// their formValues).
FormFields formFields(const httplib::Request& req);
// The first value of a form field, or empty.
std::string formValue(const httplib::Request& req, const std::string& name);
// Every value of a repeated form field, in order.
std::vector<std::string> formValues(const httplib::Request& req, const std::string& name);
// The decimal number a text starts with; 0 when it starts with none (or is out of range).
long long numberOf(const std::string& text);
// The name of the first text field (query, url-encoded or multipart) longer than kMaxFieldBytes, or empty.
std::string oversizedField(const httplib::Request& req);

} // namespace devserver
