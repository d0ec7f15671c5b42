/*
 * Builds an announcement from the service's JSON text and carries it to and from the keyed
 * archive. The two formats name the same fields differently, for example "pic" in the JSON and
 * "pic_url" in the archive, so a change to one does not carry over to the other.
 */
#include "Manager/Model/OLAnnouncement.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"

OLAnnouncementPtr OLAnnouncement::fromText(const QString& text)
{
    OLJsonParser p;
    // The parser's value is looked at only after parseStr has succeeded. Text that parses to an
    // array or a bare value is refused too, since the reads below need an object's members.
    if (text.isNull() || !p.parseStr(text) || !p.value().isObject())
        return nullptr;
    auto a = std::make_shared<OLAnnouncement>();
    a->setId(p.stringValue(QStringLiteral("id")));
    a->setType(p.intValue(QStringLiteral("type")));
    a->setPicUrl(p.stringValue(QStringLiteral("pic")));
    a->setTitle(p.stringValue(QStringLiteral("title")));
    a->setContent(p.stringValue(QStringLiteral("content")));
    a->setGotoTitle(p.stringValue(QStringLiteral("button")));
    a->setGotoPageUrl(p.stringValue(QStringLiteral("pageIOS")));
    a->setCreateAt(p.int64Value(QStringLiteral("createAt")));
    a->setNeedLogin(p.boolValue(QStringLiteral("needLogin")));
    return a;
}

// Writes the values as they stand, so each key and its kind (string, int, int64, bool) must match
// the decode call in initWithCoder.
void OLAnnouncement::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("id"), m_id);
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeString(QStringLiteral("pic_url"), m_picUrl);
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeString(QStringLiteral("goto_title"), m_gotoTitle);
    coder.encodeString(QStringLiteral("goto_page_url"), m_gotoPageUrl);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    coder.encodeBool(QStringLiteral("need_login"), m_needLogin);
}

void OLAnnouncement::initWithCoder(const OLArchiveReader& coder)
{
    m_id = coder.decodeString(QStringLiteral("id"));
    // No default is passed, so a missing key gives 0 here, not the -1 of a newly made record.
    m_type = coder.decodeInt(QStringLiteral("type"));
    m_picUrl = coder.decodeString(QStringLiteral("pic_url"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_gotoTitle = coder.decodeString(QStringLiteral("goto_title"));
    m_gotoPageUrl = coder.decodeString(QStringLiteral("goto_page_url"));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_needLogin = coder.decodeBool(QStringLiteral("need_login"));
}
