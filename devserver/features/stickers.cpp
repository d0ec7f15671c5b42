// Sticker groups: each group is a zip package of one folder per sticker, listed with its address and MD5.
//
//   listSurpriseGroup  token, updateAt, firstNumber, countNumber -> {"groups": [{id, groupName, groupCode, url,
//                      fileMd5, sortOrder, createAt, updateAt, status}...]} in publishing order
//   listSurprise       token, then groupCode, updateAt, firstNumber, countNumber per group -> {"list":
//                      [{"groupCode", "surprises": [{id, name, groupCode, code, sortOrder, createAt, updateAt,
//                      status}...]}...]} for the codes that name a group
//   getSurpriseGroup   token, code -> {"groups": [{"group": {...}}]}, or {"groups": []}
//   GET /surprise/<file>.zip  the package (ranges served, so downloads resume)
// Test hooks:
//   POST /test/stickers/publish {"groupCode", "groupName", "folder"}: zips the folder (one entry per file, names
//        relative to it), stickers = its sub-folders; publishing again replaces the package and moves "updateAt"
//   POST /test/stickers/crafted {"groupCode", "entries": [{"name", "data" | "zeros": N, "symlink": true,
//        "declaredSize": N}]}: the package is exactly these entries (names as given, a symbolic link entry, or a
//        size the archive understates)
//   POST /test/stickers/change {"groupCode", "touch": true, "wrongMd5": true, "failDownload": true}
//   GET  /test/stickers/downloads -> {"<file>": count of package requests}
#include "account_store.h"

#include <openssl/evp.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;
namespace fs = std::filesystem;

// Keeps each sticker group as one JSON record in the server's store under this namespace, keyed by
// group code, with its zip packages as files in the data directory. The publish and crafted hooks
// both build a list of entries and hand it to storePackage, which writes the archive, then the
// record describing it. The client endpoints read those records back and strip the server-side
// fields before answering. Package downloads go by file name and are counted in memory under a
// mutex, so the counts start from nothing with each process.
constexpr const char* kGroupsNs = "sticker_groups";

std::mutex g_mutex; // the download counts
std::map<std::string, int> g_downloads;

// Lower-case hex, high half of each byte first, so the byte 0x0a gives "0a"; the 16 bytes of an
// MD5 make 32 characters.
std::string md5Hex(const std::string& bytes)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        s += hex[out[i] >> 4];
        s += hex[out[i] & 15];
    }
    return s;
}

// Opened in binary mode so that package bytes are not translated. A file that cannot be opened
// reads as an empty string, not as an error.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A group code becomes part of a file name and of a URL, so it is held to characters that the
// /surprise/ route also matches; a '/' or a space is refused.
bool plainName(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && std::all_of(s.begin(), s.end(), [](char c) {
        // The cast matters: isalnum is undefined for negative values, which bytes above 127 are
        // wherever char is signed.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// One archive entry to write.
struct Entry {
    std::string name;
    // For a symbolic link entry this is the path the link points to.
    std::string data;
    bool symlink = false;
    long long declaredSize = -1; // -1: the real size
};

// Raw deflate of data (no zlib header), for entries written with a stated size.
std::string deflateRaw(const std::string& data)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so the single Z_FINISH call below
    // has room for everything; the string is then cut to the bytes really written.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// False if the archive cannot be created or any step fails. After the first failure the && chain
// skips the remaining zip calls.
bool writeZip(const fs::path& path, const std::vector<Entry>& entries)
{
    zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // In raw mode minizip stores the bytes as given and takes size and checksum from the
        // caller, which is what lets an entry misstate its size. With 1000 zeros and a
        // declaredSize of 10, the archive says 10 while the data still inflates to 1000. A
        // declaredSize of 0 counts as stated too.
        const bool raw = e.declaredSize >= 0;
        if (e.symlink)
            info.external_fa = (0120777UL << 16);
        else
            info.external_fa = (0100644UL << 16);
        // Taken over the uncompressed data, as the zip format wants; only the raw close uses it,
        // since minizip computes its own otherwise.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
        // Made on Unix (3 << 8), so readers look at the mode in the external attributes.
        ok = ok && zipOpenNewFileInZip4(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                        nullptr, 0, (3 << 8) | 20, 0) == ZIP_OK;
        const std::string body = raw ? deflateRaw(e.data) : e.data;
        ok = ok && zipWriteInFileInZip(zf, body.data(), unsigned(body.size())) == ZIP_OK;
        ok = ok && (raw ? zipCloseFileInZipRaw(zf, uLong(e.declaredSize), crc) : zipCloseFileInZip(zf)) == ZIP_OK;
    }
    // zipClose stands first so that it runs, and releases the handle, even when an entry failed.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// Empty for an unknown code and also for a stored text that is not a JSON object; parsing with
// exceptions off makes bad text a discarded value, which is_object() rejects.
std::optional<json> groupOf(Server& server, const std::string& code)
{
    const auto text = server.store().get(kGroupsNs, code);
    if (!text)
        return std::nullopt;
    json g = json::parse(*text, nullptr, false);
    return g.is_object() ? std::optional<json>(g) : std::nullopt;
}

std::vector<json> allGroups(Server& server)
{
    std::vector<json> out;
    for (const auto& [key, value] : server.store().since(kGroupsNs, 0)) {
        json g = json::parse(value, nullptr, false);
        if (g.is_object())
            out.push_back(g);
    }
    // A group's id is the time of its first publishing and is kept afterwards, so publishing again
    // does not move the group in the list.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a.value("id", 0LL) < b.value("id", 0LL); });
    return out;
}

// Removes what only the server uses: the sticker list, which has its own endpoint, the package's
// file name and the download failure switch.
json publicGroup(const json& g)
{
    json v = g;
    v.erase("stickers");
    v.erase("file");
    v.erase("failDownload");
    return v;
}

// Stores the group of `code` with a new package: a new file name (so a cached copy is never taken for it), MD5,
// times, and the stickers named.
void storePackage(Server& server, const std::string& code, const std::string& name, const std::vector<Entry>& entries,
                  const std::vector<std::string>& stickerCodes)
{
    const fs::path dir = fs::path(server.dataDir()) / "stickers";
    fs::create_directories(dir);
    const long long now = acct::nowMs();
    // An existing record is the starting point, so id, createAt, sortOrder, status and a
    // failDownload switch survive a new package; the defaults serve a first publishing only.
    json g = groupOf(server, code).value_or(json{{"id", now}, {"createAt", now}, {"sortOrder", 0}, {"status", 1}});
    // For example, code "cats" at 1700000000000 with digits 0042 gives
    // "cats-1700000000000-0042.zip". Earlier packages stay on disk under their own names.
    const std::string file = code + "-" + std::to_string(now) + "-" + acct::randomDigits(4) + ".zip";
    writeZip(dir / file, entries);
    g["groupCode"] = code;
    g["groupName"] = name.empty() ? code : name;
    g["file"] = file;
    g["url"] = "http://" + server.hostPort() + "/surprise/" + file;
    // Read back from the finished file, so writeZip has to come first.
    g["fileMd5"] = md5Hex(readAll(dir / file));
    // Strictly greater than before even within one millisecond or after the clock went back: with
    // 1000 stored and now at 1000 it becomes 1001.
    g["updateAt"] = std::max(now, g.value("updateAt", 0LL) + 1);
    json stickers = json::array();
    // Stickers are numbered from now + 1 in the order given, so each publishing gives them new
    // ids.
    long long id = now;
    for (const std::string& s : stickerCodes)
        stickers.push_back(json{{"id", ++id}, {"name", s}, {"groupCode", code}, {"code", s}, {"sortOrder", 0},
                                {"createAt", now}, {"updateAt", now}, {"status", 1}});
    g["stickers"] = stickers;
    server.store().put(kGroupsNs, code, g.dump());
}


void listSurpriseGroup(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    std::vector<json> groups;
    for (const json& g : allGroups(server))
        groups.push_back(publicGroup(g));
    const json page = devserver::formPage(req, groups);
    devserver::replyJson(res, json{{"groups", page}});
}

void listSurprise(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    json list = json::array();
    // Walks all the form fields because groupCode repeats, once per group asked for; the other
    // fields are passed over and the full sticker list is returned.
    for (const auto& [k, v] : devserver::formFields(req))
        if (k == "groupCode")
            if (auto g = groupOf(server, v))
                list.push_back(json{{"groupCode", v}, {"surprises", (*g)["stickers"]}});
    devserver::replyJson(res, json{{"list", list}});
}

void getSurpriseGroup(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    json groups = json::array();
    if (auto g = groupOf(server, devserver::formValue(req, "code")))
        groups.push_back(json{{"group", publicGroup(*g)}});
    devserver::replyJson(res, json{{"groups", groups}});
}

void testStickersPublish(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string code = body.is_object() ? body.value("groupCode", "") : "";
    const fs::path folder = body.is_object() ? fs::path(body.value("folder", "")) : fs::path();
    // A body that is not an object leaves both values empty, and so fails here as well.
    if (!plainName(code) || !fs::is_directory(folder)) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a plain groupCode and an existing folder expected");
    }
    std::vector<Entry> entries;
    std::vector<std::string> stickers;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            entries.push_back(Entry{fs::relative(item.path(), folder).generic_string(), readAll(item.path())});
    // Only direct sub-folders count as stickers. Files lying beside them are packed but name no
    // sticker.
    for (const auto& item : fs::directory_iterator(folder))
        if (item.is_directory())
            stickers.push_back(item.path().filename().string());
    // Directory iteration has no defined order; sorting fixes the order of the entries and of the
    // sticker ids.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::sort(stickers.begin(), stickers.end());
    storePackage(server, code, body.value("groupName", ""), entries, stickers);
    devserver::replyJson(res, publicGroup(*groupOf(server, code)));
}

void testStickersCrafted(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string code = body.is_object() ? body.value("groupCode", "") : "";
    // The order of the tests matters: a non-object body has an empty code and stops at plainName,
    // and contains() guards the lookup, since [] on a const object needs an existing key.
    if (!plainName(code) || !body.contains("entries") || !body["entries"].is_array()) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a plain groupCode and entries expected");
    }
    std::vector<Entry> entries;
    for (const json& e : body["entries"]) {
        Entry entry;
        entry.name = e.value("name", "");
        // "zeros" wins over "data" and lets a short request produce a large entry.
        entry.data = e.contains("zeros") ? std::string(size_t(e.value("zeros", 0LL)), '\0') : e.value("data", "");
        entry.symlink = e.value("symlink", false);
        entry.declaredSize = e.value("declaredSize", -1LL);
        entries.push_back(entry);
    }
    // No sticker codes are passed, so listSurprise gives an empty list for a crafted group.
    storePackage(server, code, code, entries, {});
    devserver::replyJson(res, publicGroup(*groupOf(server, code)));
}

void testStickersChange(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    auto g = body.is_object() ? groupOf(server, body.value("groupCode", "")) : std::nullopt;
    if (!g) {
        res.status = 400;
        return devserver::replyError(res, "ERROR_TEST", "a published groupCode expected");
    }
    // Moves the time alone; url and fileMd5 stay, so the group looks updated while its package is
    // the same.
    if (body.value("touch", false))
        (*g)["updateAt"] = std::max(acct::nowMs(), g->value("updateAt", 0LL) + 1);
    if (body.value("wrongMd5", false))
        (*g)["fileMd5"] = md5Hex("not the package");
    // Tested by presence, not by value, so that an explicit false switches downloads back on.
    if (body.contains("failDownload"))
        (*g)["failDownload"] = body.value("failDownload", false);
    server.store().put(kGroupsNs, g->value("groupCode", ""), g->dump());
    devserver::replyJson(res, publicGroup(*g));
}

void surpriseFile(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string file = req.matches[1].str();
    {
        // Counted before any check, so refused and missing downloads count too, as does each
        // request of a resumed one. The inner block frees the lock before the store and the disk
        // are read.
        std::lock_guard lock(g_mutex);
        ++g_downloads[file];
    }
    for (const json& g : allGroups(server))
        if (g.value("file", "") == file && g.value("failDownload", false)) {
            res.status = 503;
            return;
        }
    const fs::path path = fs::path(server.dataDir()) / "stickers" / file;
    if (!fs::is_regular_file(path)) {
        res.status = 404;
        return;
    }
    // The name changes with every publishing, so it can stand for the content when a client
    // resumes.
    res.set_header("ETag", "\"" + file + "\"");
    res.set_content(readAll(path), "application/zip");
}

void testStickersDownloads(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    std::lock_guard lock(g_mutex);
    devserver::replyJson(res, json(g_downloads));
}

} // namespace

OL_DEVSERVER_FEATURE(stickers)
{
    server.endpoint("listSurpriseGroup", listSurpriseGroup);
    server.endpoint("listSurprise", listSurprise);
    server.endpoint("getSurpriseGroup", getSurpriseGroup);
    // The bracketed part is what surpriseFile reads as matches[1]; it admits no '/', so the name
    // is a single path component.
    server.http().Get(R"(/surprise/([A-Za-z0-9._-]+\.zip))", server.handler(surpriseFile));

    server.testPost("/test/stickers/publish", server.handler(testStickersPublish));
    server.testPost("/test/stickers/crafted", server.handler(testStickersCrafted));
    server.testPost("/test/stickers/change", server.handler(testStickersChange));
    server.testGet("/test/stickers/downloads", server.handler(testStickersDownloads));
}
