// The anchor of bench_devserver: a bare cpp-httplib server, listening with a backlog of 1024 and the library's
// own worker pool, that answers the bodies devserver answered (files named on the command line) for GET /config
// and POST /api/Login. Its login is a SQLite login in WAL mode with synchronous NORMAL: the passport's salted
// SHA-256 checked, a random token inserted, the answer sent.
//
//   bench_devserver_anchor --data DIR --config FILE --login FILE --passport P --password W
//
// prints "anchor listening 127.0.0.1:PORT" and serves until killed.
#include <httplib.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// httplib listens with a backlog of 5; the anchor listens again on its bound socket with 1024.
class Anchor : public httplib::Server {
public:
    int bindListening()
    {
        const int port = bind_to_any_port("127.0.0.1");
        return port > 0 && ::listen(svr_sock_, 1024) == 0 ? port : -1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    const std::string config = readFile(args["--config"]), loginBody = readFile(args["--login"]);
    sqlite3* db = nullptr;
    if (config.empty() || loginBody.empty() || sqlite3_open((args["--data"] + "/anchor.db").c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "usage: bench_devserver_anchor --data DIR --config FILE --login FILE --passport P --password W\n");
        return 2;
    }
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS accounts(passport TEXT PRIMARY KEY, salt TEXT, hash TEXT);"
                 "CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, passport TEXT, issued INTEGER);",
                 nullptr, nullptr, nullptr);
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO accounts VALUES(?1, 'salt', ?2)", -1, &s, nullptr);
        const std::string hash = sha256Hex("salt" + args["--password"]);
        sqlite3_bind_text(s, 1, args["--passport"].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
    std::mutex dbMutex;
    std::mt19937_64 random{std::random_device{}()};

    Anchor server;
    server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(config, "application/json");
    });
    server.Post("/api/Login", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string passport = req.get_param_value("passport"), password = req.get_param_value("password");
        std::lock_guard lock(dbMutex);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT salt, hash FROM accounts WHERE passport=?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, passport.c_str(), -1, SQLITE_TRANSIENT);
        bool ok = false;
        if (sqlite3_step(s) == SQLITE_ROW) {
            const std::string salt = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            ok = sha256Hex(salt + password) == reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        }
        sqlite3_finalize(s);
        if (!ok) {
            res.set_content(R"({"error_code":"ERROR_00020"})", "application/json");
            return;
        }
        const std::string token = std::to_string(random()) + std::to_string(random());
        sqlite3_prepare_v2(db, "INSERT INTO tokens VALUES(?1, ?2, strftime('%s','now'))", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, token.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, passport.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
        res.set_content(loginBody, "application/json");
    });
    const int port = server.bindListening();
    if (port <= 0) {
        std::fprintf(stderr, "bench_devserver_anchor: cannot bind\n");
        return 1;
    }
    std::printf("anchor listening 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    sqlite3_close(db);
    return 0;
}
