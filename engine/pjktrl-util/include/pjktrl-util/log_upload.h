#pragma once
// Upload of an engine log or event-log file to the log server: the file is gzip-compressed and posted
// as multipart form data over HTTP. Uploads run one at a time on the thread "engine_log_thread".
#include "pjlib/types.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct ktrl_log_upload_param {
    std::string host;                       // log server address (from discovery or the configuration)
    std::uint16_t port = 80;
    std::string path = "/log/upload";       // a setting of the log server
    std::string file;                       // file to send
    std::string number;                     // the event-log number (mobile number) the file belongs to
    std::string user_agent = "engine";
    unsigned timeout_ms = 15000;            // connect, send and answer together
};

// gzip (RFC 1952) of DATA into *OUT. Returns 0 or KTRL_ENOMEM.
pj_status_t ktrl_log_gzip(std::string_view data, std::string* out);
// The multipart/form-data body: the fields "no" (number) and "file" (<file name>.gz, application/gzip).
std::string ktrl_log_multipart_body(const std::string& boundary, const std::string& number,
                                    const std::string& file_name, std::string_view gz);
// Reads, compresses and posts the file; returns 0 on a 2xx answer, KTRL_EIO when the file cannot be read,
// KTRL_ECONNECT when the server cannot be reached in time, KTRL_EUPLOAD on any other answer.
pj_status_t ktrl_log_upload(const ktrl_log_upload_param& param);

namespace ktrl {

// The queue of uploads served by "engine_log_thread".
class LogUploader {
public:
    using Done = std::function<void(const ktrl_log_upload_param&, pj_status_t)>;

    LogUploader() = default;
    ~LogUploader();
    LogUploader(const LogUploader&) = delete;
    LogUploader& operator=(const LogUploader&) = delete;

    // Queues the upload; DONE runs on the upload thread. When REMOVE_AFTER is set the file is
    // deleted after a successful upload.
    void post(ktrl_log_upload_param param, bool remove_after, Done done);
    // Stops the thread after the upload in progress; queued uploads are dropped.
    void stop();

private:
    struct Job {
        ktrl_log_upload_param param;
        bool remove_after;
        Done done;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace ktrl
