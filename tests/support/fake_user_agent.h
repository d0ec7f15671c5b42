/*
 * Every override locks the State that the test supplies, stores its arguments there and returns a
 * status the test has set in it, or PJ_SUCCESS where none is provided for. start() takes in the
 * observer, forceReg() hands it to the test's hook, and destroy() clears it. Both hooks are copied
 * under the mutex and run outside it, so a hook may lock the State or call back into the agent.
 */
#pragma once
// A user agent that records what the engine frame asks of it and lets the test play the SIP side. With
// on_force_reg set it answers every registration itself (as the registrar would), from the thread that asked.
#include "EngineSdk/EngineUserAgent.h"
#include "pjktrl-util/ktrl_errno.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct FakeUserAgent : EngineUserAgent {
    // Lives apart from the agent, so its records stay readable after the agent is gone. The mutex
    // is not recursive.
    struct State {
        std::mutex mutex;
        EngineUserAgentObserver* observer = nullptr;
        // started follows the last start's status and stays set after destroy(), which only raises
        // destroyed.
        bool started = false, destroyed = false;
        pj_status_t start_status = PJ_SUCCESS;
        pj_status_t send_status = PJ_SUCCESS;
        EngineUaStartParam start_param;
        std::vector<EngineSdkAccountConfiguration> added;
        std::vector<int> deleted, force_reg;
        std::vector<EngineUaIm> sent;
        std::string outbound_proxy;
        bool edge_known = false;
        // One entry per call, so repeated settings show, whereas outbound_proxy, edge_known and
        // ext_token keep only the last value.
        std::vector<bool> use_sip_bin;
        std::string ext_token;
        std::vector<EngineUaMediaSettings> media;
        int next_acc = 0;
        // Called, without the mutex, at the start of start() (a test may hold the start there).
        std::function<void()> on_start;
        // Called, without the mutex, for every registration the engine asks for.
        std::function<void(EngineUserAgentObserver*, int acc_id)> on_force_reg;
        // Calls.
        struct Op {
            std::string what;   // "make", "answer", "hangup", "update", "info", "clear"
            int call_id = -1;
            int code = 0;       // answer/hangup code, update options
            std::string text;   // number called, hang-up reason, INFO body, Reason header
            // Left value-initialised for hangup, info and clear, which carry no setting.
            pjsua_call_setting setting;
            std::vector<std::string> flags;
        };
        std::vector<Op> call_ops;
        pj_status_t make_status = PJ_SUCCESS;
        pj_status_t answer_status = PJ_SUCCESS;
        pj_status_t hangup_status = PJ_SUCCESS;
        pj_status_t clear_status = PJ_SUCCESS;
        int next_call = 0;

        // Copies the matching operations in call order. It locks the mutex itself, so the caller
        // must not hold it: after make, answer, hangup, ops("answer") returns one entry.
        std::vector<Op> ops(const std::string& what)
        {
            std::lock_guard l(mutex);
            std::vector<Op> out;
            for (const Op& o : call_ops)
                if (o.what == what)
                    out.push_back(o);
            return out;
        }
    };

    explicit FakeUserAgent(State* s) : s_(s) {}

    pj_status_t start(const EngineUaStartParam& p, EngineUserAgentObserver* o) override
    {
        std::function<void()> hold;
        {
            std::lock_guard l(s_->mutex);
            // Copied so that a hook that blocks does not keep the mutex, and other calls can still
            // be recorded meanwhile.
            hold = s_->on_start;
        }
        if (hold)
            hold();
        std::lock_guard l(s_->mutex);
        s_->start_param = p;
        // Stored only after the hook returns, so a registration asked for while the start is held
        // finds no observer and goes unanswered. It is stored even when start_status is a failure.
        s_->observer = o;
        s_->started = s_->start_status == PJ_SUCCESS;
        return s_->start_status;
    }
    void destroy() override
    {
        std::lock_guard l(s_->mutex);
        s_->destroyed = true;
        // A later forceReg() is still recorded but no longer reaches the hook.
        s_->observer = nullptr;
    }
    pj_status_t addAccount(const EngineSdkAccountConfiguration& cfg, int* id) override
    {
        std::lock_guard l(s_->mutex);
        s_->added.push_back(cfg);
        *id = s_->next_acc++;
        return PJ_SUCCESS;
    }
    pj_status_t delAccount(int id) override
    {
        std::lock_guard l(s_->mutex);
        s_->deleted.push_back(id);
        return PJ_SUCCESS;
    }
    pj_status_t forceReg(int id) override
    {
        std::function<void(EngineUserAgentObserver*, int)> answer;
        EngineUserAgentObserver* observer = nullptr;
        {
            std::lock_guard l(s_->mutex);
            // Recorded before the hook runs, so the hook already finds this id in the list.
            s_->force_reg.push_back(id);
            answer = s_->on_force_reg;
            observer = s_->observer;
        }
        // Runs before forceReg() returns, so the caller must cope with an answer arriving inside
        // its own request.
        if (answer && observer)
            answer(observer, id);
        return PJ_SUCCESS;
    }
    pj_status_t sendIm(int, const EngineUaIm& im) override
    {
        std::lock_guard l(s_->mutex);
        // Kept even when send_status makes the send fail.
        s_->sent.push_back(im);
        return s_->send_status;
    }
    void setOutboundProxy(const std::string& uri) override
    {
        std::lock_guard l(s_->mutex);
        s_->outbound_proxy = uri;
    }
    void setEdgeProxyKnown(bool known) override
    {
        std::lock_guard l(s_->mutex);
        s_->edge_known = known;
    }
    void setUseSipBin(bool on) override
    {
        std::lock_guard l(s_->mutex);
        s_->use_sip_bin.push_back(on);
    }
    void setExtTokenHeader(const std::string& v) override
    {
        std::lock_guard l(s_->mutex);
        s_->ext_token = v;
    }
    void applyMediaSettings(const EngineUaMediaSettings& m) override
    {
        std::lock_guard l(s_->mutex);
        s_->media.push_back(m);
    }

    pj_status_t makeCall(int, const EngineUaCall& call, int* call_id) override
    {
        std::lock_guard l(s_->mutex);
        *call_id = s_->next_call++;
        s_->call_ops.push_back({"make", *call_id, 0, call.to_number, call.setting, call.ktrl_flags});
        return s_->make_status;
    }
    pj_status_t answerCall(int call_id, int code, const pjsua_call_setting* setting) override
    {
        std::lock_guard l(s_->mutex);
        // A null setting is recorded as a value-initialised one, so the record does not tell the
        // two apart.
        s_->call_ops.push_back({"answer", call_id, code, {}, setting ? *setting : pjsua_call_setting{}, {}});
        return s_->answer_status;
    }
    pj_status_t hangupCall(int call_id, int code, const std::string& reason) override
    {
        std::lock_guard l(s_->mutex);
        s_->call_ops.push_back({"hangup", call_id, code, reason, {}, {}});
        return s_->hangup_status;
    }
    pj_status_t updateCallMedia(int call_id, const pjsua_call_setting& setting, unsigned options) override
    {
        std::lock_guard l(s_->mutex);
        // The option bits share the code field, so options 4 is read back as code 4.
        s_->call_ops.push_back({"update", call_id, static_cast<int>(options), {}, setting, {}});
        return PJ_SUCCESS;
    }
    pj_status_t sendAppInfo(int call_id, const std::string& body) override
    {
        std::lock_guard l(s_->mutex);
        s_->call_ops.push_back({"info", call_id, 0, body, {}, {}});
        return PJ_SUCCESS;
    }
    pj_status_t clearWakeupWait(int call_id, const std::string& reason_header) override
    {
        std::lock_guard l(s_->mutex);
        s_->call_ops.push_back({"clear", call_id, 0, reason_header, {}, {}});
        return s_->clear_status;
    }
    // Not owned: the State must outlive the agent.
    State* s_;
};
