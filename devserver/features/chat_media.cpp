// Chat media: voice messages ("chat_uploadaudio": token, friendId or groupId, type 1 or 6, file part "audio",
// length, tid) and short videos ("UploadVideo": token, friendId, file parts "video" and "image", vlength, fsize,
// ratio as width "_" height) become chat records of types 4 and 3. An upload whose voice is no AMR file, whose
// video is no MP4 or QuickTime movie or whose first frame is no picture is refused (415, Media.h). The files are
// served at /chatmedia/<name> with an ETag and byte ranges (a download resumes where it stopped). A group's voice
// message is its members' only, and a blocked pair's are refused (chat::refusePost). A voice message or video to
// the sea's peer id "-100" is a voice or video bottle: kept on the sender's bottle list ("[语音]", "[视频]",
// bottles.cpp) and delivered to nobody.
#include "account_store.h"
#include "bottles.h"
#include "chat.h"
#include "public_feeds.h"

#include "Media.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using devserver::json;
namespace acct = devserver::account;

// Stores an uploaded file under a new name; answers its address.
std::string storeMedia(devserver::Server& server, const std::string& content, const std::string& extension)
{
    const std::string name = acct::randomToken() + extension;
    std::error_code ec;
    std::filesystem::create_directories(server.dataDir() + "/chatmedia", ec);
    std::ofstream(server.dataDir() + "/chatmedia/" + name, std::ios::binary) << content;
    return "http://" + server.hostPort() + "/chatmedia/" + name;
}

void chat_uploadaudio(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const auto audio = req.has_file("audio") ? req.get_file_value("audio") : httplib::MultipartFormData{};
    if (audio.content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    const bool group = devserver::formValue(req, "type") == "6";
    if (devserver::chat::refusePost(server, me->value("userId", ""), group ? devserver::formValue(req, "groupId") : "",
                                    devserver::formValue(req, "friendId"), res))
        return;
    if (!devserver::isAmrAudio(audio.content))
        return devserver::replyRefused(res, 415, "ERROR_00014", "the voice message is not an AMR file");
    std::string tid = devserver::formValue(req, "tid");
    if (tid.empty())
        tid = acct::randomToken();
    const std::string url = storeMedia(server, audio.content, ".amr");
    if (!group && devserver::formValue(req, "friendId") == devserver::bottles::kSeaPeer) {
        devserver::bottles::keepMediaBottle(server, me->value("userId", ""), "[语音]",
                                            json{{"url", url}, {"length", devserver::numberOf(devserver::formValue(req, "length"))}});
        return devserver::replyJson(res, json{{"tid", tid}, {"audioUrl", url}});
    }
    json record{{"id", tid}, {"tid", tid}, {"fromUser", devserver::numberOf(me->value("userId", ""))},
                {"content", url}, {"createAt", acct::nowMs()}, {"type", 4}, {"isPlay", 0},
                {"length", devserver::numberOf(devserver::formValue(req, "length"))}};
    if (group)
        record["toGroup"] = devserver::formValue(req, "groupId");
    else
        record["toUser"] = devserver::numberOf(devserver::formValue(req, "friendId"));
    devserver::chat::keepRecord(server, record);
    devserver::replyJson(res, json{{"tid", tid}, {"audioUrl", url}});
}

void uploadVideo(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (devserver::anony::isAnonyPost(req))
        return devserver::anony::uploadVideo(server, req, res);
    if (devserver::formValue(req, "type") == "2")
        return devserver::feed::uploadShareVideo(server, req, res);
    if (devserver::formValue(req, "type") == "5")
        return devserver::board::uploadBoardVideo(server, req, res);
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const auto video = req.has_file("video") ? req.get_file_value("video") : httplib::MultipartFormData{};
    const auto image = req.has_file("image") ? req.get_file_value("image") : httplib::MultipartFormData{};
    if (devserver::chat::refusePost(server, me->value("userId", ""), "", devserver::formValue(req, "friendId"), res))
        return;
    const auto picType = devserver::feed::checkVideoUpload(video, image, res);
    if (!picType)
        return;
    const std::string uid = acct::randomToken();
    const std::string url = storeMedia(server, video.content, ".mp4");
    const std::string pic = storeMedia(server, image.content, std::string(".") + devserver::extensionOf(*picType));
    // The client sends width first; chat records carry height first.
    const std::string ratio = devserver::formValue(req, "ratio");
    const auto cut = ratio.find('_');
    const std::string heightFirst = cut == std::string::npos ? "" : ratio.substr(cut + 1) + "_" + ratio.substr(0, cut);
    if (devserver::formValue(req, "friendId") == devserver::bottles::kSeaPeer) {
        devserver::bottles::keepMediaBottle(server, me->value("userId", ""), "[视频]",
                                            json{{"url", url}, {"pic", pic}, {"ratio", heightFirst},
                                                 {"length", devserver::numberOf(devserver::formValue(req, "vlength"))}});
        return devserver::replyJson(res, json{{"uid", uid}, {"videoUrl", url}, {"pic", pic}});
    }
    devserver::chat::keepRecord(server, json{{"id", uid}, {"tid", uid}, {"fromUser", devserver::numberOf(me->value("userId", ""))},
                                           {"toUser", devserver::numberOf(devserver::formValue(req, "friendId"))},
                                           {"content", url}, {"pic", pic}, {"ratio", heightFirst},
                                           {"createAt", acct::nowMs()}, {"type", 3}, {"isPlay", 0},
                                           {"length", devserver::numberOf(devserver::formValue(req, "vlength"))}});
    devserver::replyJson(res, json{{"uid", uid}, {"videoUrl", url}, {"pic", pic}});
}

void chatMediaFile(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string name = req.matches[1].str();
    std::ifstream in(server.dataDir() + "/chatmedia/" + name, std::ios::binary);
    if (!in) {
        res.status = 404;
        return;
    }
    std::stringstream content;
    content << in.rdbuf();
    // Files never change under their name, so the name is their version.
    res.set_header("ETag", "\"" + name + "\"");
    res.set_content(content.str(), name.ends_with(".mp4") ? "video/mp4" : name.ends_with(".amr") ? "audio/amr"
                                                                               : name.ends_with(".png") ? "image/png" : "image/jpeg");
}

} // namespace

OL_DEVSERVER_FEATURE(chat_media)
{
    server.endpoint("chat_uploadaudio", chat_uploadaudio, devserver::kPictureBodyLimit);
    server.endpoint("UploadVideo", uploadVideo, devserver::kPictureBodyLimit);
    server.http().Get(R"(/chatmedia/([A-Za-z0-9]+\.(amr|mp4|jpg|png)))", server.handler(chatMediaFile));
}
