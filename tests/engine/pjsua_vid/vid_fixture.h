/*
 * Starts a fresh user agent for every test and feeds pairs of local and remote SDP texts through a
 * call's media update. A test fills a call record with make_call, writes the two descriptions with
 * sdp_text and its line helpers, and hands them to update, which parses both into the fixture's
 * pool. What happened is then read from the call record, the backend, the failures list or the
 * captured log. The log buffer and g_fx are shared by the whole process, so only one fixture can
 * be live at a time.
 */
#pragma once
// A running user agent (no worker threads) with the recording backend installed, call records built
// by the test, and descriptions written as text.
#include "pjsua_internal.h"
#include "pjsua_vid_int.h"
#include "recording_backend.h"

#include "pjlib/log.h"
#include "pjktrl-util/ktrl_control.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vidtest {

inline std::mutex g_log_mutex;
inline std::string g_log;

inline void capture_log(int, const char* data, int len)
{
    // The text is copied by length, so it needs no terminating zero. Messages are joined without a
    // separator, so a search in logged can also match across the border of two messages.
    std::lock_guard lock(g_log_mutex);
    g_log.append(data, static_cast<size_t>(len));
}

inline bool logged(const std::string& text)
{
    std::lock_guard lock(g_log_mutex);
    return g_log.find(text) != std::string::npos;
}

// One media line of a description: "m=<media> <port> RTP/AVP <fmt>" and its attributes.
struct Line {
    std::string media;
    unsigned port;
    std::string fmt;
    std::vector<std::string> attrs;
};

inline std::string sdp_text(const std::string& addr, const std::vector<Line>& lines,
                            const std::vector<std::string>& session_attrs = {})
{
    std::string s = "v=0\r\no=- 1 1 IN IP4 " + addr + "\r\ns=-\r\nc=IN IP4 " + addr + "\r\nt=0 0\r\n";
    for (const auto& a : session_attrs)
        s += "a=" + a + "\r\n";
    for (const Line& l : lines) {
        s += "m=" + l.media + " " + std::to_string(l.port) + " RTP/AVP " + l.fmt + "\r\n";
        for (const auto& a : l.attrs)
            s += "a=" + a + "\r\n";
    }
    return s;
}

inline Line audio(unsigned port, std::string dir = "sendrecv")
{
    return {"audio", port, "0", {"rtpmap:0 PCMU/8000", dir}};
}

inline Line video(unsigned port, std::string content = "main", std::string dir = "sendrecv", std::string fmtp = "")
{
    // With port 5002 and the default arguments this gives "m=video 5002 RTP/AVP 96" followed by
    // sendrecv, content:main and the rtpmap. An fmtp line is appended last, and only when the
    // caller passes one.
    Line l{"video", port, "96", {dir, "content:" + content, "rtpmap:96 H264/90000"}};
    if (!fmtp.empty())
        l.attrs.push_back("fmtp:96 " + fmtp);
    return l;
}

class VidFixture : public ::testing::Test {
protected:
    RecordingBackend be;
    pj::PoolPtr pool = pj::makePool("vidtest", 4000, 4000);
    std::vector<std::pair<int, int>> failures; // on_call_sdp_neg_failed (kind, value)
    // The negotiation callback gets a call id and two numbers but no user pointer, so it finds the
    // fixture through this. It is set first in SetUp and cleared last in TearDown, so that it
    // covers every callback in between.
    static inline VidFixture* g_fx = nullptr;

    void SetUp() override
    {
        g_fx = this;
        be.reset();
        failures.clear();
        {
            std::lock_guard lock(g_log_mutex);
            g_log.clear();
        }
        pj_log_set_log_func(&capture_log);
        ASSERT_EQ(pjsua_create2(1), PJ_SUCCESS);
        pjsua_config cfg;
        cfg.thread_cnt = 0;
        cfg.cb.on_call_sdp_neg_failed = [](pjsua_call_id, int kind, int value) {
            g_fx->failures.emplace_back(kind, value);
        };
        // An override runs after the defaults above and before pjsua_init, so it can replace any
        // of them, the callback included.
        configure(cfg);
        pjsua_media_config mcfg;
        mcfg.rtp_cfg.bound_addr = "127.0.0.1";
        ASSERT_EQ(pjsua_init(&cfg, nullptr, &mcfg), PJ_SUCCESS);
        ASSERT_EQ(pjsua_start(), PJ_SUCCESS);
        pjsua_set_media_backend(&be);
        ASSERT_EQ(pjsua_detail::vid_subsys_init(), PJ_SUCCESS);
        // These settings outlive a single test. Resetting them here and again in TearDown keeps a
        // test's changes from reaching the next one.
        pjsua_detail::media_update_settings() = pjsua_detail::MediaUpdateSettings{};
    }

    void TearDown() override
    {
        // Streams have to stop while the record still describes them; the assignment after the
        // loop wipes the lines they belong to.
        for (pjsua_detail::Call* c : calls) {
            for (unsigned i = 0; i < c->med_cnt; ++i) {
                pjsua_vid_stop_stream(&c->media[i]);
                if (c->media[i].type == PJMEDIA_TYPE_AUDIO)
                    pjsua_detail::aud_stop_stream(&c->media[i]);
            }
            *c = pjsua_detail::Call{};
        }
        pjsua_detail::vid_subsys_destroy();
        pjsua_destroy();
        pjsua_set_media_backend(nullptr);
        pjsua_detail::media_update_settings() = pjsua_detail::MediaUpdateSettings{};
        pj_log_set_log_func(nullptr);
        g_fx = nullptr;
    }

    virtual void configure(pjsua_config&) {}

    // A call record with provisional lines of the given types (video lines take their roles).
    pjsua_detail::Call& make_call(int id, const std::vector<std::pair<pjmedia_type, int>>& lines)
    {
        // For {{audio, -1}, {video, 0}} the record ends up with two provisional lines, one audio
        // and one video in the options, and med_prov_cnt 2. The active lines are left for update
        // to fill. The list must fit into media_prov.
        pjsua_detail::Call& c = pjsua_detail::call(id);
        c = pjsua_detail::Call{};
        c.index = id;
        c.in_use = true;
        // The loop below adds one per line, so the counts must start at zero and not at the
        // defaults of the options.
        c.opt.aud_cnt = 0;
        c.opt.vid_cnt = 0;
        for (unsigned i = 0; i < lines.size(); ++i) {
            pjsua_detail::CallMedia& m = c.media_prov[i];
            m.call = &c;
            m.idx = i;
            m.type = lines[i].first;
            m.vid_role = lines[i].second;
            if (m.type == PJMEDIA_TYPE_AUDIO)
                ++c.opt.aud_cnt;
            else
                ++c.opt.vid_cnt;
        }
        c.med_prov_cnt = static_cast<unsigned>(lines.size());
        // TearDown finds the records to stop and reset through this list.
        calls.push_back(&c);
        return c;
    }

    pjmedia_sdp_session* parse(const std::string& text)
    {
        pjmedia_sdp_session* s = nullptr;
        // A function that returns a value cannot use ASSERT, so a parse error is recorded and the
        // test runs on. The session lives in the fixture's pool and needs no release.
        EXPECT_EQ(pjmedia_sdp_parse(pool.get(), text.data(), text.size(), &s), PJ_SUCCESS) << text;
        return s;
    }

    // One update of the call from a local and a remote description; afterwards the lines in use are
    // the provisional lines of the next update, as the channel set-up makes them.
    pj_status_t update(pjsua_detail::Call& c, const std::string& local, const std::string& remote)
    {
        pj_status_t st = pjsua_detail::media_channel_update_call(&c, parse(local), parse(remote));
        // The copy is made whatever the status was. It also copies the transport pointer, so a
        // line and its provisional twin can refer to the same transport afterwards.
        for (unsigned i = 0; i < c.med_cnt; ++i)
            c.media_prov[i] = c.media[i];
        return st;
    }

    std::vector<pjsua_detail::Call*> calls;
};

} // namespace vidtest
