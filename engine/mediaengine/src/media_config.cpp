/*
 * Reads whole-number audio settings from a folder's config.xml. media_config_read loads the file
 * and hands its bytes to media_config_parse, which walks the item elements under the root and sets
 * the matching fields. A bad item is noted in cfg.problems and skipped, and the rest still count.
 */
#include "mediaengine/media_config.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace voe {

namespace {

// A whole decimal number in the int range, with an optional sign and nothing else.
bool parse_int(const char* s, int* out)
{
    if (!s || !*s) return false;
    const char* begin = s;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over first.
    if (*begin == '+') ++begin;
    const char* end = s + std::strlen(s);
    auto [p, ec] = std::from_chars(begin, end, *out);
    // p == end refuses trailing text ("12x" stops at the x); a number beyond int fails through ec.
    return ec == std::errc() && p == end && begin != end;
}

} // namespace

media_config media_config_parse(const char* text, size_t len)
{
    media_config cfg;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text, len) != tinyxml2::XML_SUCCESS) {
        cfg.problems.push_back(std::string("config.xml is not well-formed: ") + doc.ErrorStr());
        return cfg;
    }
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root) {
        cfg.problems.push_back("config.xml has no root element");
        return cfg;
    }
    int index = 0;
    for (const auto* item = root->FirstChildElement("item"); item; item = item->NextSiblingElement("item"), ++index) {
        // Key and value are told apart by position alone; the attributes' names are not looked at.
        const tinyxml2::XMLAttribute* key = item->FirstAttribute();
        const tinyxml2::XMLAttribute* value = key ? key->Next() : nullptr;
        if (!value) {
            cfg.problems.push_back("item " + std::to_string(index) + ": needs a key and a value");
            continue;
        }
        int v = 0;
        if (!parse_int(value->Value(), &v)) {
            cfg.problems.push_back("item " + std::to_string(index) + ": value is not a whole number");
            continue;
        }
        std::string k = key->Value();
        // An unknown key is ignored, and of a repeated key the last one wins.
        if (k == "audiocodec")
            cfg.audiocodec = v;
        else if (k == "fecenabled")
            cfg.fecenabled = v;
        else if (k == "vadlevel")
            cfg.vadlevel = v;
        else if (k == "vadenabled")
            cfg.vadenabled = v;
    }
    return cfg;
}

media_config media_config_read(const std::string& folder)
{
    if (folder.empty()) return {};
    std::ifstream f(folder + "/config.xml", std::ios::binary);
    // A file that cannot be opened gives the defaults with no problem noted.
    if (!f) return {};
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return media_config_parse(text.data(), text.size());
}

} // namespace voe
