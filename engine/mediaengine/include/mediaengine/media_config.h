#pragma once
// The media configuration file "config.xml": a root element whose "item" children carry a key (first
// attribute's value) and a whole decimal number (second attribute's value). "audiocodec" picks the send
// codec's payload type, "fecenabled" turns RED on new channels on or off; "vadlevel" and "vadenabled" are
// read and not used. An item without two attributes, or whose value is not a whole decimal number in the int
// range, changes nothing; a missing or unreadable file leaves every default.
#include <string>
#include <vector>

namespace voe {

struct media_config {
    int audiocodec = -1;
    int fecenabled = 1;
    int vadlevel = -1;
    int vadenabled = -1;
    std::vector<std::string> problems;  // one line per item that was refused
};

media_config media_config_parse(const char* text, size_t len);
// Reads "config.xml" in folder (no file: the defaults, no problem).
media_config media_config_read(const std::string& folder);

} // namespace voe
