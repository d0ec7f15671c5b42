#pragma once
// PictureExplorerVC (scene "PictureExplorerVC" of "PictureExplorer"): the pictures of a feed's picture shares full
// screen, share after share, loading older shares of the channel as the user nears the end (20 at a time, when
// at most two shares lie beyond the one shown, or when the user drags past the last picture, which shows a mask
// until they come). Over the pictures: the share's text, praise and comment counts, the detail and share buttons
// and back; a tap hides or shows them, a long press offers to save the picture to the album.
// The list is the channel's picture shares at opening: the family feed's channel 0 for a family share, the given
// channel of the anonymous feed (channel 0 of any gender when none is given) for an anonymous one.
#include "PictureExplorer/PictureExplorerBaseVC.h"

#include "Base/OLAsyncCallback.h"
#include "Manager/Model/OLChannel.h"
#include "OLModelRefs.h"

class PictureExplorerVC : public UIViewController, public PictureExplorerDelegate {
    Q_OBJECT
    Q_PROPERTY(QVariant share READ shareVariant WRITE setShareVariant)
    Q_PROPERTY(unsigned picIndex READ picIndex WRITE setPicIndex)
    Q_PROPERTY(QVariant block READ blockVariant WRITE setBlockVariant)
    Q_PROPERTY(QVariant channelParam READ channelParamVariant WRITE setChannelParamVariant)
public:
    PictureExplorerVC();
    ~PictureExplorerVC() override;

    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share) { m_share = share; }
    unsigned picIndex() const { return m_picIndex; }
    void setPicIndex(unsigned index) { m_picIndex = index; }
    void setBlock(OLBlock block) { m_block = std::move(block); }
    void setChannelParam(const OLChannelParaPtr& param) { m_channelParam = param; }

    const QList<OLSharePtr>& shareList() const { return m_shareList; }
    bool isExpanded() const { return m_expand; }
    bool isGettingMoreShares() const { return m_getMoreShare; }
    PictureExplorerBaseVC* baseVC = nullptr;

    UIView* viewNavigation = nullptr;
    UIButton* btnBack = nullptr;
    UIButton* btnShare = nullptr;
    UIView* viewDesc = nullptr;
    UILabel* lblDesc = nullptr;
    UIView* bottomView = nullptr;
    UIButton* btnPraise = nullptr;
    UIButton* btnComment = nullptr;
    UIButton* btnDetail = nullptr;
    UIView* viewLoadingMask = nullptr;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void onTapPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal) override;
    void onLongPressWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal,
                                  const UIImage& image) override;
    void onSwitchToPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal) override;
    void onScrollToPictureWithPageIndex(unsigned pageIndex, unsigned pageTotal, unsigned picIndex, unsigned picTotal) override;
    void onScrollToEnd() override;

private:
    QVariant shareVariant() const { return QVariant::fromValue(m_share); }
    void setShareVariant(const QVariant& v) { m_share = v.value<OLSharePtr>(); }
    QVariant blockVariant() const { return QVariant::fromValue(m_block); }
    void setBlockVariant(const QVariant& v) { m_block = v.value<OLBlock>(); }
    QVariant channelParamVariant() const { return QVariant::fromValue(m_channelParam); }
    void setChannelParamVariant(const QVariant& v) { m_channelParam = v.value<OLChannelParaPtr>(); }

    void buildBars();
    // The anonymous channel explored: the given one, else channel 0 of any gender.
    OLChannelPara anonymousChannel() const;
    void extractPictureShare();
    void refreshShareUI();
    void refreshPraiseCount();
    void refreshCommentCount();
    void tryLoadMoreDataWithPageIndex(unsigned pageIndex, unsigned pageTotal);
    void asyncGetMoreShare();
    void requestListCallback(const OLAsyncResult& result);
    void refreshPicture();
    // A request for older shares that did not start or failed: the next one may start, the mask goes.
    void endGetMoreShare();
    void togglePraise();
    void praiseAnswered(const OLAsyncResult& result);
    void handleAsyncError(const OLError& error);
    void btnBackPressed();
    void btnSharePressed();
    void btnPraisePressed();
    void btnDetailPressed();
    void savePicture(const UIImage& image);

    bool m_expand = true;
    QList<OLSharePtr> m_shareList;
    bool m_getMoreShare = false;
    OLSharePtr m_share;
    unsigned m_picIndex = 0;
    OLBlock m_block;
    OLChannelParaPtr m_channelParam;
};
