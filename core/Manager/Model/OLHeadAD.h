#pragma once
// OLHeadAD: one head banner of the feed screens, a picture with the address the banner view opens when it is
// tapped. `role` names the feed it belongs to in the channels' role numbers (0 family, 7 anonymous, 4 baby show,
// -1 none). `action` is the service's "pageIOS" text kept as it came: the core never runs, opens or reads it, and
// whoever shows the banner treats it as an untrusted address. Archived in the banner file (headADListPath.dat).
#include "Utils/OLKeyedArchiver.h"

#include <QJsonArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <limits>
#include <memory>

class OLHeadAD;
using OLHeadADPtr = std::shared_ptr<OLHeadAD>;

class OLHeadAD {
public:
    const QString& id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& pic() const { return m_pic; }
    void setPic(const QString& v) { m_pic = v; }
    const QString& action() const { return m_action; }
    void setAction(const QString& v) { m_action = v; }
    int role() const { return m_role; }
    void setRole(int v) { m_role = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }

    // The service's banner "type" as a feed role: 1 anonymous (7), 2 family (0), 3 baby show (4), else -1.
    static int convertToRole(int type);
    // One banner per element of the service's "headpic", in order; none is skipped (an element that is no
    // object gives a banner without fields and role -1).
    static QList<OLHeadADPtr> parseHeadADInArray(const QJsonArray& array);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_id;
    QString m_pic;
    QString m_action;
    int m_role = -1;
    qint64 m_createAt = std::numeric_limits<qint64>::min();
};

Q_DECLARE_METATYPE(OLHeadADPtr)
Q_DECLARE_METATYPE(QList<OLHeadADPtr>)
