/*
 * Copies a group record and moves it to and from the keyed archive. The three methods each list
 * the fields by hand, so a new field has to be considered in all of them. Encoder and decoder must
 * agree on key and type, and the member list needs special care because null and empty mean
 * different things.
 */
#include "Manager/Model/OLGroup.h"

OLGroupPtr OLGroup::clone() const
{
    auto g = std::make_shared<OLGroup>();
    g->m_id = m_id;
    g->m_name = m_name;
    g->m_pic = m_pic;
    g->m_content = m_content;
    g->m_userId = m_userId;
    g->m_ownerRealName = m_ownerRealName;
    g->m_ownerGender = m_ownerGender;
    g->m_userCount = m_userCount;
    // Copies the pointer, not the list: a member added through the clone's list also appears in
    // the original. Calling setUsersList on one of them separates the two.
    g->m_usersList = m_usersList;
    g->m_genderForbid = m_genderForbid;
    g->m_areaForbid = m_areaForbid;
    g->m_state = m_state;
    g->m_myRole = m_myRole;
    g->m_myState = m_myState;
    g->m_createAt = m_createAt;
    g->m_updatePic = m_updatePic;
    g->m_updateContent = m_updateContent;
    return g;
}

void OLGroup::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("id"), m_id);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("pic"), m_pic);
    coder.encodeString(QStringLiteral("content"), m_content);
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("owner_real_name"), m_ownerRealName);
    // ownerGender, genderForbid and state are 64-bit in memory but archived as int, so their
    // values must stay within int range.
    coder.encodeInt(QStringLiteral("owner_gender"), int(m_ownerGender));
    coder.encodeInt(QStringLiteral("user_count"), m_userCount);
    // No key is written while the members are unknown. An empty list is still written, so "not
    // known" and "no members" stay distinct.
    if (m_usersList)
        coder.encodeList(QStringLiteral("users_list"), *m_usersList);
    coder.encodeInt(QStringLiteral("gender_forbid"), int(m_genderForbid));
    coder.encodeString(QStringLiteral("area_forbid"), m_areaForbid);
    coder.encodeInt(QStringLiteral("state"), int(m_state));
    coder.encodeInt(QStringLiteral("my_role"), m_myRole);
    coder.encodeInt(QStringLiteral("my_state"), m_myState);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
    coder.encodeString(QStringLiteral("update_pic"), m_updatePic);
    coder.encodeString(QStringLiteral("update_content"), m_updateContent);
    coder.encodeInt64(QStringLiteral("recommend"), m_recommend);
    coder.encodeBool(QStringLiteral("is_full"), m_isFull);
}

void OLGroup::initWithCoder(const OLArchiveReader& coder)
{
    m_id = coder.decodeString(QStringLiteral("id"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_pic = coder.decodeString(QStringLiteral("pic"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    m_ownerRealName = coder.decodeString(QStringLiteral("owner_real_name"));
    m_ownerGender = coder.decodeInt(QStringLiteral("owner_gender"));
    m_userCount = coder.decodeInt(QStringLiteral("user_count"));
    // Tests for an array first, because decoding the list directly would not tell a missing key
    // from an empty list. Without an array, any list this object held before is dropped.
    if (coder.decodeValue(QStringLiteral("users_list")).isArray())
        m_usersList = std::make_shared<QList<OLBuddyPtr>>(coder.decodeList<OLBuddy>(QStringLiteral("users_list")));
    else
        m_usersList.reset();
    m_genderForbid = coder.decodeInt(QStringLiteral("gender_forbid"));
    m_areaForbid = coder.decodeString(QStringLiteral("area_forbid"));
    m_state = coder.decodeInt(QStringLiteral("state"));
    // Narrowing to 8 bits keeps the small role values, including -1 for unknown.
    m_myRole = qint8(coder.decodeInt(QStringLiteral("my_role")));
    m_myState = qint8(coder.decodeInt(QStringLiteral("my_state")));
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"));
    m_updatePic = coder.decodeString(QStringLiteral("update_pic"));
    m_updateContent = coder.decodeString(QStringLiteral("update_content"));
    m_recommend = qint32(coder.decodeInt64(QStringLiteral("recommend")));
    m_isFull = coder.decodeBool(QStringLiteral("is_full"));
    // The quiz overview is not in the archive, so one left from earlier use of this object is
    // cleared rather than paired with the decoded group.
    m_qasScore.reset();
}
