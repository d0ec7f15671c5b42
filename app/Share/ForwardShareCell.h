#pragma once
// ForwardShareCell: a share forwarding another (type 40 an anonymous share, 41 a hot-mom entry): the forwarding
// user's words above a grey box with the forwarded share's first picture and text. A tap on the box opens the
// forwarded share (an anonymous one is fetched first; one that is gone alerts "此动态可能已经被移除!").
#include "Share/NewShareCell.h"

class OLAnonyShareManger;

class ForwardShareCell : public NewShareCell {
    Q_OBJECT
public:
    explicit ForwardShareCell(const QString& reuseIdentifier = QStringLiteral("ForwardShareCell"));
    void showUI() override;
    void showCommentContent();
    void showForwardContent();
    void showAnonyForward();
    void showHotmomForward();
    // The manager that fetches a forwarded anonymous share (the registry's unless one is set).
    static void setAnonyShareManager(OLAnonyShareManger* manager);

    UIImageView* imgForwardPic = nullptr;
    UIView* viewForwardBackground = nullptr;
    DTAttributedLabel* lblForwardComment = nullptr;
    DTAttributedLabel* lblForwardContent = nullptr;

private:
    void forwardTapped();
};
