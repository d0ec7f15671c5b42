/*
 * Stands in for the SIP stack beneath the engine: requests are noted in a state object owned by
 * the test, and the results are ones the test has chosen. The engine's threads write that state
 * and the test reads it, both under its mutex. The observer saved at start is the way back,
 * through which a test reports registrations and messages.
 */
#pragma once
// A user agent that records what the engine frame asks of it and lets the test play the SIP side.
#include "EngineSdk/EngineUserAgent.h"
#include "pjktrl/ktrl_errno.h"

#include <mutex>
#include <string>
#include <vector>

struct FakeUserAgent : EngineUserAgent {
    // Kept apart from the agent because the engine owns and frees the agent, while the test needs
    // the record afterwards. It must outlive each agent that points to it.
    struct State {
        std::mutex mutex;
        EngineUserAgentObserver* observer = nullptr;
        bool started = false, destroyed = false;
        // Set these two before the call they are meant to affect; they are read when it runs.
        pj_status_t start_status = PJ_SUCCESS;
        pj_status_t send_status = PJ_SUCCESS;
        EngineUaStartParam start_param;
        std::vector<EngineSdkAccountConfiguration> added;
        std::vector<int> deleted, force_reg;
        std::vector<EngineUaIm> sent;
        std::string outbound_proxy;
        bool edge_known = false;
        // Kept as a history, unlike the edge proxy and token, where a new value replaces the old.
        std::vector<bool> use_sip_bin;
        std::string ext_token;
        std::vector<EngineUaMediaSettings> media;
        int next_acc = 0;
    };

    explicit FakeUserAgent(State* s) : s_(s) {}

    pj_status_t start(const EngineUaStartParam& p, EngineUserAgentObserver* o) override
    {
        std::lock_guard l(s_->mutex);
        s_->start_param = p;
        s_->observer = o;
        // A refused start still stores the parameters and the observer but leaves started false.
        s_->started = s_->start_status == PJ_SUCCESS;
        return s_->start_status;
    }
    void destroy() override
    {
        std::lock_guard l(s_->mutex);
        s_->destroyed = true;
        // Cleared so that a test asking for the observer later gets null and not a stale pointer.
        s_->observer = nullptr;
    }
    pj_status_t addAccount(const EngineSdkAccountConfiguration& cfg, int* id) override
    {
        std::lock_guard l(s_->mutex);
        // Ids count up from 0 in the order of adding and are not reused after a deletion, so the
        // first account of a test has id 0.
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
        std::lock_guard l(s_->mutex);
        s_->force_reg.push_back(id);
        return PJ_SUCCESS;
    }
    pj_status_t sendIm(int, const EngineUaIm& im) override
    {
        std::lock_guard l(s_->mutex);
        // Recorded even when send_status is an error, so a failed attempt also counts in sent.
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

    State* s_;
};
