#pragma once
// OLWidgetManager: the head banners of the feed screens. The list comes from "share_getheadpic" (the same for
// every user: only "client" 2 is sent) each time the server configuration has been loaded or fetched, and is
// kept in memory and in one file at the storage root (headADListPath.dat, written whole after every successful
// fetch, read once at start). A successful fetch replaces the list, answers its caller and posts
// "ol.event.headad.list.update"; a failure leaves list, file and event alone. Each feed asks for the banners of
// its role. Logout empties the list in memory only. Main thread only; fetches are not serialised (the later
// answer wins).
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLHeadAD.h"

#include <QObject>

struct OLFormReply;

inline constexpr char OLEventHeadADUpdate[] = "ol.event.headad.list.update";

class OLWidgetManagerDelegate : public OLManagerDelegate {
public:
    virtual bool asyncHeadADList(qint64 unused, const OLAsyncCallback& callback, OLError* error) = 0;
    virtual QList<OLHeadADPtr> getHeadADList(int role) const = 0;
    virtual const OLEventHandler& eventHeadADUpdate() const = 0;
};

class OLConfigManager;

class OLWidgetManager : public QObject, public OLWidgetManagerDelegate {
    Q_OBJECT
public:
    // A reply that is no JSON or carries "error_code".
    static constexpr qint64 kListCode = 172000000;

    // `config`: a new server configuration fetches the head banners again.
    explicit OLWidgetManager(OLConfigManager* config = nullptr, QObject* parent = nullptr);

    // Reads the banner file, then fetches the list on every "ol.event.configgeted".
    void initialize() override;
    // Logout: the list leaves memory; the file stays (banners belong to no user).
    void reset() override { m_headADList.clear(); }

    // Fetches the list (the number is neither sent nor used). Result on success: QList<OLHeadADPtr>, the new list.
    // Answers false only when the configuration names no banner endpoint (the callback then gets the failure).
    bool asyncHeadADList(qint64 unused, const OLAsyncCallback& callback, OLError* error = nullptr) override;
    // The banners of one feed role, in list order.
    QList<OLHeadADPtr> getHeadADList(int role) const override;
    const QList<OLHeadADPtr>& headADList() const { return m_headADList; }
    const OLEventHandler& eventHeadADUpdate() const override { return m_eventHeadADUpdate; }

    // The banner file: load answers true when it was read into the list (a missing or damaged file keeps the
    // list); save writes the whole list atomically.
    bool loadHeadAD();
    bool saveHeadAD() const;

private:
    OLConfigManager* m_config = nullptr;
    void cbRefreshList(const OLFormReply& reply, const OLAsyncCallback& callback);

    OLEventHandler m_eventHeadADUpdate{QString::fromLatin1(OLEventHeadADUpdate)};
    QList<OLHeadADPtr> m_headADList;
};
