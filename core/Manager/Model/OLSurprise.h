#pragma once
// Surprise stickers: animated stickers sent by their code, in groups. OLSurprise is one sticker, OLSurpriseGroup
// one group (its zip package's address and MD5, its stickers). OLSurpriseList is the process-wide catalogue:
// the built-in groups (read once from "groups.txt" and "surprises.txt" in the resource folder "surprise", UTF-16
// text of either byte order), the groups of the last list reply (temp), the groups unpacked on this device
// (ready, stored in "surprise.dat" for every user of the device) and those waiting for their package (update).
//
// Codes become folder names and the package's address names the downloaded file, so a group or sticker whose
// code, or a group whose address's last component, is not a plain name ([A-Za-z0-9._-], not "." or "..") is
// refused when read (logged, never downloaded). Main thread only.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <limits>
#include <memory>

class OLArchiveWriter;
class OLArchiveReader;

class OLSurprise {
public:
    QString surpriseId;
    QString surpriseName;
    QString groupCode;
    QString surpriseCode;
    QString surprisePath; // the sticker's folder: root/groupCode/surpriseCode
    int sortOrder = std::numeric_limits<int>::min();
    qint64 createAt = std::numeric_limits<qint64>::min();
    qint64 updateAt = std::numeric_limits<qint64>::min();
    bool isValid = false;

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);
};
using OLSurprisePtr = std::shared_ptr<OLSurprise>;

class OLSurpriseGroup {
public:
    QString groupId;
    QString groupName;
    QString groupCode;
    QString fileUrl;
    QString groupPath; // root/groupCode
    QString fileMd5;
    int sortOrder = std::numeric_limits<int>::min();
    qint64 createAt = std::numeric_limits<qint64>::min();
    qint64 updateAt = std::numeric_limits<qint64>::min();
    bool isValid = false;
    QList<OLSurprisePtr> surpriseList;

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);
};
using OLSurpriseGroupPtr = std::shared_ptr<OLSurpriseGroup>;
using OLSurpriseGroupList = QList<OLSurpriseGroupPtr>;
Q_DECLARE_METATYPE(OLSurpriseGroupPtr)
Q_DECLARE_METATYPE(OLSurpriseGroupList)
using OLSurpriseMap = QMap<QString, QList<OLSurprisePtr>>;
Q_DECLARE_METATYPE(OLSurpriseMap)

class OLSurpriseList {
public:
    static OLSurpriseList* getInstance();

    // True for a name that can stand as one path component: [A-Za-z0-9._-]+, not "." or "..".
    static bool isPlainName(const QString& name);
    // The last path component of an address (after the last '/', before any query), possibly empty.
    static QString lastPathComponent(const QString& url);

    // Reads the built-in files of folder (the resource folder "surprise" by default).
    explicit OLSurpriseList(const QString& localFolder = QString());
    void initSurpriseGroupListLocal(const QString& folder);

    static OLSurpriseGroupPtr parseSurpriseGroupInDictionary(const QJsonObject& dict, bool isFromServer);
    static OLSurpriseGroupList parseSurpriseGroupInArray(const QJsonArray& array, bool isFromServer);
    static OLSurprisePtr parseSurpriseInDictionary(const QJsonObject& dict, bool isFromServer);
    static OLSurpriseMap parseSurpriseInArray(const QJsonArray& array, bool isFromServer);

    OLSurpriseGroupList& surpriseGroupListLocal() { return m_local; }
    OLSurpriseGroupList& surpriseGroupListTemp() { return m_temp; }
    OLSurpriseGroupList& surpriseGroupListReady() { return m_ready; }
    OLSurpriseGroupList& surpriseGroupListUpdate() { return m_update; }

    OLSurpriseGroupPtr getGroupLocal(const QString& code) const { return groupIn(m_local, code); }
    OLSurpriseGroupPtr getGroupTemp(const QString& code) const { return groupIn(m_temp, code); }
    OLSurpriseGroupPtr getGroupReady(const QString& code) const { return groupIn(m_ready, code); }
    OLSurpriseGroupPtr getGroupUpdate(const QString& code) const { return groupIn(m_update, code); }
    OLSurprisePtr getSurpriseLocal(const QString& code) const { return surpriseIn(m_local, code); }
    OLSurprisePtr getSurpriseReady(const QString& code) const { return surpriseIn(m_ready, code); }
    OLSurprisePtr getSurpriseUpdate(const QString& code) const { return surpriseIn(m_update, code); }
    OLSurpriseGroupPtr addGroupTemp(const OLSurpriseGroupPtr& g) { return addTo(m_temp, g); }
    OLSurpriseGroupPtr addGroupReady(const OLSurpriseGroupPtr& g) { return addTo(m_ready, g); }
    OLSurpriseGroupPtr addGroupUpdate(const OLSurpriseGroupPtr& g) { return addTo(m_update, g); }
    OLSurpriseGroupPtr deleteGroupTemp(const QString& code) { return removeFrom(m_temp, code); }
    OLSurpriseGroupPtr deleteGroupReady(const QString& code) { return removeFrom(m_ready, code); }
    OLSurpriseGroupPtr deleteGroupUpdate(const QString& code) { return removeFrom(m_update, code); }

    // Splits the temp list: groups whose folder exists and whose ready twin has the same times are ready,
    // the others wait for their package.
    void getUpdateGroups(OLSurpriseGroupList* update, OLSurpriseGroupList* ready) const;

    bool loadReady();
    bool saveReady() const;

private:
    static OLSurpriseGroupPtr groupIn(const OLSurpriseGroupList& list, const QString& code);
    static OLSurprisePtr surpriseIn(const OLSurpriseGroupList& list, const QString& code);
    static OLSurpriseGroupPtr addTo(OLSurpriseGroupList& list, const OLSurpriseGroupPtr& g);
    static OLSurpriseGroupPtr removeFrom(OLSurpriseGroupList& list, const QString& code);

    OLSurpriseGroupList m_local;
    OLSurpriseGroupList m_temp;
    OLSurpriseGroupList m_ready;
    OLSurpriseGroupList m_update;
};
