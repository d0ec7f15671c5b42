#pragma once
// A WeChat client for tests: installed, it keeps every web page it is asked to send and answers nothing.
#include "outside/OutsideClients.h"

#include <QList>

namespace oltest {

class SentToWeChat : public WXApiBackend {
public:
    explicit SentToWeChat(QList<SendMessageToWXReq>* sent) : m_sent(sent) {}
    bool registerApp(const QString&, const QString&) override { return true; }
    bool isWXAppInstalled() override { return true; }
    bool handleOpenURL(const QUrl&, WXApiDelegate*) override { return false; }
    bool sendReq(const BaseReq& req) override
    {
        if (auto* m = dynamic_cast<const SendMessageToWXReq*>(&req))
            m_sent->append(*m);
        return true;
    }

private:
    QList<SendMessageToWXReq>* m_sent;
};

} // namespace oltest
