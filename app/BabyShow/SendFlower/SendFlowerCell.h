#pragma once
// A row of the contest flower lists (SendFlowersVC, FlowerRecevieVC) over the drawn row: it holds the row's
// record and fills the row from it. The name is the other party's; the time is the record's last update
// ("yyyy-MM-dd HH:mm:ss"); the count "+N" is the record's flowers. The chat button shows only on a record the own
// user owns whose other party is someone else, and opens the chat with that party from the home screen.
#include "BabyShow/SendFlower/ui/SendFlowerRowCell.h"
#include "Manager/Model/OLFlower.h"

#include <optional>

class OLAsyncResult;

class SendFlowerCell : public SendFlowerRowCell {
    Q_OBJECT
public:
    explicit SendFlowerCell(const QString& reuseIdentifier);

    const OLFlowerPtr& flower() const { return m_flower; }
    // Stores FLOWER and fills the row; OWNUSERID decides the chat button.
    void setFlower(const OLFlowerPtr& flower, const QString& ownUserId);
    static bool showsChat(const OLFlower& flower, const QString& ownUserId);
    // TABLE's row for FLOWER: a reused or new row filled for the signed-in user.
    static SendFlowerCell* dequeue(UITableView* table, const OLFlowerPtr& flower);
    void btnChatClick();
    // The records of a list fetch's RESULT; none for a failure, which SCREEN shows as the error's alert.
    static std::optional<QList<OLFlowerPtr>> listOfAnswer(UIViewController* screen, const OLAsyncResult& result);

private:
    OLFlowerPtr m_flower;
};
