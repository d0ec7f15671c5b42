#pragma once
// The parts of a feed post (OLShare) and a quiz question (OLQuestion, OLQuestionItem) that a chat forward
// carries. The feed and quiz managers own the full records; these fields are the ones a forwarded post or a
// shared question is built from and read back into.
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>

class OLArchiveWriter;
class OLArchiveReader;

class OLShare {
public:
    // 7 anonymous feed, 4 baby show, 20 hot-mom feed (the roles a chat forward knows).
    int role() const { return m_role; }
    void setRole(int v) { m_role = v; }
    const QString& shareId() const { return m_shareId; }
    void setShareId(const QString& v) { m_shareId = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    // The post's type (1 text, 2 picture...).
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const QStringList& pictures() const { return m_pictures; }
    void setPictures(const QStringList& v) { m_pictures = v; }
    int horizontalPixel() const { return m_horizontalPixel; }
    void setHorizontalPixel(int v) { m_horizontalPixel = v; }
    int verticalPixel() const { return m_verticalPixel; }
    void setVerticalPixel(int v) { m_verticalPixel = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    int m_role = 0;
    QString m_shareId;
    QString m_content;
    int m_type = 0;
    QStringList m_pictures;
    int m_horizontalPixel = 0;
    int m_verticalPixel = 0;
};
using OLSharePtr = std::shared_ptr<OLShare>;

class OLQuestionItem {
public:
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }

private:
    QString m_content;
};
using OLQuestionItemPtr = std::shared_ptr<OLQuestionItem>;

class OLQuestion {
public:
    const QString& Id() const { return m_id; }
    void setId(const QString& v) { m_id = v; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& v) { m_groupId = v; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    // The question's time, milliseconds since 1970.
    qint64 thisTime() const { return m_thisTime; }
    void setThisTime(qint64 v) { m_thisTime = v; }
    const QString& pic() const { return m_pic; }
    void setPic(const QString& v) { m_pic = v; }
    const QList<OLQuestionItemPtr>& items() const { return m_items; }
    void setItems(const QList<OLQuestionItemPtr>& v) { m_items = v; }

private:
    QString m_id;
    QString m_groupId;
    QString m_title;
    QString m_content;
    qint64 m_thisTime = 0;
    QString m_pic;
    QList<OLQuestionItemPtr> m_items;
};
using OLQuestionPtr = std::shared_ptr<OLQuestion>;

Q_DECLARE_METATYPE(OLSharePtr)
Q_DECLARE_METATYPE(OLQuestionPtr)
