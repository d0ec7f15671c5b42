#pragma once
// An announcement the service places in the anonymous feed as an entry of share type 19: its JSON text arrives
// in the entry's "content" and is read into this record, which the entry keeps (and archives with itself).
#include <QString>
#include <climits>
#include <memory>

class OLArchiveWriter;
class OLArchiveReader;

class OLAnnouncement {
public:
    bool needLogin() const { return m_needLogin; }
    void setNeedLogin(bool v) { m_needLogin = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const QString& id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& v) { m_picUrl = v; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    const QString& gotoTitle() const { return m_gotoTitle; }
    void setGotoTitle(const QString& v) { m_gotoTitle = v; }
    const QString& gotoPageUrl() const { return m_gotoPageUrl; }
    void setGotoPageUrl(const QString& v) { m_gotoPageUrl = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }

    // Reads the announcement's JSON text; null when the text is no JSON object.
    static std::shared_ptr<OLAnnouncement> fromText(const QString& text);

    // Keys "id", "type", "pic_url", "title", "content", "goto_title", "goto_page_url", "create_at",
    // "need_login". Decoding starts from zero values: a missing key reads as 0, null or false.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    bool m_needLogin = false;
    int m_type = -1;
    QString m_id;
    QString m_picUrl;
    QString m_title;
    QString m_content;
    QString m_gotoTitle;
    QString m_gotoPageUrl;
    qint64 m_createAt = INT64_MIN;
};
using OLAnnouncementPtr = std::shared_ptr<OLAnnouncement>;
