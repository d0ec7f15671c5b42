#pragma once
// The contest publish flow shared by the baby-show screen and the children screen: after the login prompt the
// composer opens with one picture and the hint "我的萌宝宣言"; a picture post is uploaded as a baby-show entry
// (joining the contest, not the family feed); the finished upload shows "发布成功！照片审核通过后就可以在排行榜中看到啦～"
// and opens the own entries. An upload refused at once (a picture file that is gone) and a failed one show the
// error's text. A completion reaching a screen already gone is dropped, never pushing onto a dismissed stack. The
// composer and the upload are the contest screens' shared ones (BabyShow/MyBaby/ContestPublish.h).
#include "Common/ShareTextViewParam.h"

#include <QObject>
#include <QPointer>

class UIViewController;

class ContestPublisher : public QObject, public ShareTextViewDelegate {
    Q_OBJECT
public:
    explicit ContestPublisher(UIViewController* screen);

    // "mine" and "publish" of the title bars.
    void showOwnEntries();
    void startPublish();
    void publish(int kind, const ShareTextDataObject* data) override;

private:
    QPointer<UIViewController> m_screen;
};
