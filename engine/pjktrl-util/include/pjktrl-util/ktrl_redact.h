#pragma once
// Redaction of secrets before a line reaches the engine log or the event log (both are uploaded).
#include <string>
#include <string_view>

namespace ktrl {

// The text with the values of the P-Ext-Token, Authorization and Proxy-Authorization headers and the
// body of every SIP message it holds replaced by "***". A SIP message starts at a request or status line;
// its body runs from the first empty line to the line "--end msg--" or to the end of the text.
std::string redact_secrets(std::string_view text);

} // namespace ktrl
