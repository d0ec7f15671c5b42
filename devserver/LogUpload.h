#pragma once
// The engine's log upload: a multipart form with the file part "file" (gzip) and the text part "no" (the
// uploading number), stored as DATA/logs/<number>/<file name>. Names are checked so that nothing from the
// request can leave that folder.
#include <httplib.h>

#include <string>

namespace devserver {

struct LogUploadResult {
    int status = 200;  // 200 stored; 400 refused; 500 not stored
    std::string code;  // the service's error code when not stored
    std::string info;
};

LogUploadResult storeUploadedLog(const std::string& dataDir, const httplib::Request& req);

} // namespace devserver
