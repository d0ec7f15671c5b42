/*
 * Moves the engine's settings between an EngineSettings record and a JSON file, and picks the
 * discovery server address for a server type. Loading parses the whole text, fills a copy of the
 * caller's settings through three key tables and hands the copy over only when each value passed
 * its check, so a rejected file changes nothing. Saving walks the same tables, writes a sibling
 * ".tmp" file and renames it over the old one. Nothing is remembered between calls.
 */
#include "EngineSdk/EngineConfig.h"

#include "pjktrl-util/ktrl_errno.h"

#include <json-c/json.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Drops one reference. For a root object that frees the whole tree, so values looked up inside it
// are borrowed and must not be wrapped as well.
struct JsonDeleter {
    void operator()(json_object* o) const { json_object_put(o); }
};
using JsonPtr = std::unique_ptr<json_object, JsonDeleter>;

// One table drives reading and writing, so the two cannot drift apart.
struct TextKey {
    const char* key;
    std::string EngineSettings::*member;
};
struct IntKey {
    const char* key;
    int EngineSettings::*member;
};
struct UintKey {
    const char* key;
    unsigned EngineSettings::*member;
};

// The key strings are the file format. An absent key is skipped silently on load, so renaming one
// here makes older files lose that value without an error.
const TextKey kTexts[] = {
    {"gslb_server_4", &EngineSettings::gslb_server_production},
    {"gslb_server_5", &EngineSettings::gslb_server_test},
    {"gslb_server_6", &EngineSettings::gslb_server_development},
    {"gslb_transport", &EngineSettings::gslb_transport},
    {"hardcode_edge_proxy", &EngineSettings::hardcode_edge_proxy},
    {"hardcode_relay", &EngineSettings::hardcode_relay},
    {"log_upload_path", &EngineSettings::log_upload_path},
    {"password_salt", &EngineSettings::password_salt},
    {"audio_device", &EngineSettings::audio_device},
    {"test_media_allow", &EngineSettings::test_media_allow},
    {"turn_user", &EngineSettings::turn_user},
    {"turn_password", &EngineSettings::turn_password},
    {"edge_proxy", &EngineSettings::edge_proxy},
    {"stun", &EngineSettings::stun},
    {"turn", &EngineSettings::turn},
    {"relay", &EngineSettings::relay},
    {"pubaddr_relay", &EngineSettings::pubaddr_relay},
    {"log_server", &EngineSettings::log_server},
};
const IntKey kInts[] = {
    {"nat_strategy", &EngineSettings::nat_strategy},
    {"upload_log", &EngineSettings::upload_log},
};
const UintKey kUints[] = {
    {"use_sip_bin", &EngineSettings::use_sip_bin},
    {"media_rx_drop_pct", &EngineSettings::media_rx_drop_pct},
    {"use_srtp", &EngineSettings::use_srtp},
    {"password_credential", &EngineSettings::password_credential},
    {"video_fec", &EngineSettings::video_fec},
    {"video_nack", &EngineSettings::video_nack},
    {"video_pacing", &EngineSettings::video_pacing},
    {"relay_port", &EngineSettings::relay_port},
    {"relay_proto", &EngineSettings::relay_proto},
    {"turn_proto", &EngineSettings::turn_proto},
    {"gslb_timeout_ms", &EngineSettings::gslb_timeout_ms},
    {"gslb_retry_ms", &EngineSettings::gslb_retry_ms},
};

bool read_settings(json_object* root, EngineSettings* s)
{
    json_object* v = nullptr;
    for (const auto& k : kTexts) {
        // An absent key and a JSON null (a null pointer in json-c) both leave the field as the
        // caller had it, which is how the defaults survive a short file.
        if (!json_object_object_get_ex(root, k.key, &v) || !v)
            continue;
        if (!json_object_is_type(v, json_type_string))
            return false;
        s->*k.member = json_object_get_string(v);
    }
    for (const auto& k : kInts) {
        if (!json_object_object_get_ex(root, k.key, &v) || !v)
            continue;
        if (!json_object_is_type(v, json_type_int))
            return false;
        // Read as 64 bits so that the range can be checked before narrowing: 3000000000 is refused
        // here instead of ending up as some other int.
        std::int64_t x = json_object_get_int64(v);
        if (x < INT32_MIN || x > INT32_MAX)
            return false;
        s->*k.member = static_cast<int>(x);
    }
    for (const auto& k : kUints) {
        if (!json_object_object_get_ex(root, k.key, &v) || !v)
            continue;
        if (!json_object_is_type(v, json_type_int))
            return false;
        // The same check for unsigned fields: -1 is refused, 4294967295 is still accepted.
        std::int64_t x = json_object_get_int64(v);
        if (x < 0 || x > UINT32_MAX)
            return false;
        s->*k.member = static_cast<unsigned>(x);
    }
    if (json_object_object_get_ex(root, "check_ports", &v) && v) {
        if (!json_object_is_type(v, json_type_array))
            return false;
        // Collected aside and assigned at the end. An empty array therefore clears the list, while
        // a missing key keeps it.
        std::vector<std::uint16_t> ports;
        for (size_t i = 0; i < json_object_array_length(v); ++i) {
            json_object* p = json_object_array_get_idx(v, i);
            if (!json_object_is_type(p, json_type_int))
                return false;
            std::int64_t x = json_object_get_int64(p);
            if (x <= 0 || x > 65535)
                return false;
            ports.push_back(static_cast<std::uint16_t>(x));
        }
        s->check_ports = ports;
    }
    // Checks the resulting record, not just the keys in the file, so a value the caller brought
    // along has to be in range too: use_srtp 0 to 2, password_credential 0 or 1.
    if (s->use_srtp > 2 || s->password_credential > 1)
        return false;
    return true;
}

// Writes the whole content to a new file and flushes it to disk.
bool write_synced(const std::string& path, const std::string& content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write() may take fewer bytes than asked, so the loop goes on from the count already written.
    // An interrupted call is repeated; another error or a zero result leaves the loop with done
    // short of the size.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == content.size() && ::fsync(fd) == 0;
    // close() stands first in the condition so that the descriptor is released even when the write
    // or the fsync failed.
    return ::close(fd) == 0 && ok;
}

// A rename changes the folder, not the file, so the folder needs its own fsync. Failures are
// ignored because the new file is already in place by then.
void sync_folder_of(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name such as "engine.json" has no parent path; its folder is the working
    // directory.
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

pj_status_t engine_config_load(const std::string& path, EngineSettings* settings)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return KTRL_EIO;
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    json_tokener* tok = json_tokener_new();
    JsonPtr root(json_tokener_parse_ex(tok, s.data(), static_cast<int>(s.size())));
    // A text that stops inside the object yields json_tokener_continue, not success, so a
    // truncated file is refused as well.
    bool ok = json_tokener_get_error(tok) == json_tokener_success;
    json_tokener_free(tok);
    if (!ok || !root || !json_object_is_type(root.get(), json_type_object))
        return KTRL_EINVAL;
    EngineSettings updated = *settings;
    if (!read_settings(root.get(), &updated))
        return KTRL_EINVAL;
    *settings = std::move(updated);
    return PJ_SUCCESS;
}

pj_status_t engine_config_save(const std::string& path, const EngineSettings& settings)
{
    JsonPtr root(json_object_new_object());
    // Adding a value hands its reference to root, so releasing root is the only cleanup needed.
    for (const auto& k : kTexts)
        json_object_object_add(root.get(), k.key, json_object_new_string((settings.*k.member).c_str()));
    for (const auto& k : kInts)
        json_object_object_add(root.get(), k.key, json_object_new_int64(settings.*k.member));
    // Stored as 64 bits, since an unsigned above 2147483647 would not fit json-c's 32-bit int.
    for (const auto& k : kUints)
        json_object_object_add(root.get(), k.key, json_object_new_int64(settings.*k.member));
    json_object* ports = json_object_new_array();
    for (auto p : settings.check_ports)
        json_object_array_add(ports, json_object_new_int(p));
    json_object_object_add(root.get(), "check_ports", ports);

    // The text lives in a buffer owned by root, so it is copied into content while root still
    // exists. The flags keep the file readable by hand, with "/" not written as "\/".
    const char* text = json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
    // Written to a temporary file that is on disk (fsync) before it replaces the old one, and the folder entry
    // synced after: a crash or power loss leaves the old file or the new one, never an empty or partial one.
    const std::string tmp = path + ".tmp";
    const std::string content = std::string(text) + '\n';
    if (!write_synced(tmp, content)) {
        std::error_code ignore;
        std::filesystem::remove(tmp, ignore);
        return KTRL_EIO;
    }
    // The temporary file lies beside the target, so the rename stays in one folder and replaces
    // the old file in a single step.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return KTRL_EIO;
    }
    sync_folder_of(path);
    return PJ_SUCCESS;
}

// Server types other than 4, 5 and 6 have no address here and give an empty string.
std::string engine_config_gslb_server(const EngineSettings& settings, int server_type)
{
    switch (server_type) {
    case 4: return settings.gslb_server_production;
    case 5: return settings.gslb_server_test;
    case 6: return settings.gslb_server_development;
    default: return {};
    }
}
