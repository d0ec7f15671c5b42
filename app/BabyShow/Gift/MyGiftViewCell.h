#pragma once
// A row of my gifts (MyGiftViewController, reuse identifier "cell") over the drawn row: it holds its user gift,
// shows the gift's picture ("contacthead_male_default" while none), the title and the content, and tells the
// screen of a tap on its detail button.
#include "BabyShow/Gift/ui/MyGiftRowCell.h"
#include "Manager/Model/OLGift.h"

class MyGiftViewCellDelegate {
public:
    virtual ~MyGiftViewCellDelegate() = default;
    virtual void MyGiftCellDetail(const OLUserGiftPtr&) {}
    virtual void MyGiftCellCallBack(const OLUserGiftPtr&) {}
};

class MyGiftViewCell : public MyGiftRowCell {
    Q_OBJECT
public:
    explicit MyGiftViewCell(const QString& reuseIdentifier);
    const OLUserGiftPtr& userGift() const { return m_userGift; }
    void setUserGift(const OLUserGiftPtr& userGift);
    void setMyGiftDelegate(MyGiftViewCellDelegate* d) { m_delegate = d; }
    void btnDetailClicked();

private:
    OLUserGiftPtr m_userGift;
    MyGiftViewCellDelegate* m_delegate = nullptr;
};
