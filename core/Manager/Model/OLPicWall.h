/*
 * A plain record of one picture, filled by fromJson or the setters and handed round as
 * OLPicWallPtr. Copies of the pointer share one object, so a change through one is seen through
 * the others.
 */
#pragma once
// One picture of a user's picture wall.
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>

class OLPicWall {
public:
    qint64 Id() const { return m_id; }
    void setId(qint64 v) { m_id = v; }
    const QString& url() const { return m_url; }
    void setUrl(const QString& v) { m_url = v; }
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    // The placeholder image's name (not archived).
    const QString& defaultImage() const { return m_defaultImage; }
    void setDefaultImage(const QString& v) { m_defaultImage = v; }

    // Returns a new object even for empty JSON, with zeros and empty texts; defaultImage is left
    // unset.
    static std::shared_ptr<OLPicWall> fromJson(const QJsonObject& json);

private:
    qint64 m_id = 0;
    QString m_url;
    int m_index = 0;
    qint64 m_createAt = 0;
    QString m_defaultImage;
};
using OLPicWallPtr = std::shared_ptr<OLPicWall>;
using OLPicWallList = QList<OLPicWallPtr>;
Q_DECLARE_METATYPE(OLPicWallPtr)
Q_DECLARE_METATYPE(OLPicWallList)
