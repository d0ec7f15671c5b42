/*
 * Turns the nodes of a post into views and works out their heights beforehand. viewForType picks
 * the view class from a node's kind and heightOfNode picks the matching static height method, so a
 * new kind that takes room needs a branch in both. setContent stores the node and, when asked to
 * update, runs initInnerControls and then updateCotent, which the subclasses override; taps travel
 * back through send to the delegate. The builders at the end make nodes from given values.
 */
#include "Dynamic/ui/WeiboContentView.h"

#include "Dynamic/DynamicStyle.h"
#include "Dynamic/ui/WeiboCommentContentView.h"
#include "uikit/UIWebImage.h"

#include <algorithm>

namespace {

// An empty address leaves the view's present picture untouched.
void loadPicture(UIImageView* view, const QString& address)
{
    if (view && !address.isEmpty())
        loadImageWithURL(view, QUrl(address), UIImage(), UIWebImageOptionsNone, nullptr, nullptr);
}

// Only the kind and the items are filled in; id, settings, children and parent stay empty for the
// caller or the post to set.
ContentDataPtr node(const QString& type, const ObjDataList& items)
{
    auto made = std::make_shared<ContentData>();
    made->type = type;
    made->datas = items;
    return made;
}

} // namespace

// --- WeiboContentView

WeiboContentView::WeiboContentView(const QString& type, const CGRect& frame) : UIView(frame), m_type(type)
{
    setUserInteractionEnabled(true);
}

int WeiboContentView::getViewHeight(int, const ContentDataPtr&)
{
    return 0;
}

// The node is stored before the two steps because both read m_data. Without update nothing is
// built, which lets a caller ask for the height and set the final frame first.
void WeiboContentView::setContent(const ContentDataPtr& node, bool update)
{
    m_data = node;
    if (update) {
        initInnerControls();
        updateCotent();
    }
}

// The delegate is held as a plain pointer and not owned, so it must stay alive for as long as it
// is set. Without one the action is dropped.
void WeiboContentView::send(const QString& action, const ObjDataList& params) const
{
    if (m_delegate)
        m_delegate->doWeibo(action, params);
}

// The new view has an empty frame, no superview and no node; the caller takes it over and supplies
// all three.
WeiboContentView* WeiboContentView::viewForType(const QString& type)
{
    if (type == WeiboName::kUserInfo)
        return new WeiboUserInfoContentView;
    if (type == WeiboName::kText)
        return new WeiboTextContentView;
    if (type == WeiboName::kVideo)
        return new WeiboVideoContentView;
    if (type == WeiboName::kImage)
        return new WeiboImageContentView;
    if (type == WeiboName::kLink)
        return new WeiboLinkContentView;
    if (type == WeiboName::kComment)
        return new WeiboCommentContentView;
    return nullptr;
}

// Works without creating a view, so a post can be measured before it is shown. Links and unknown
// kinds fall through to 0, which agrees with the base class height that the link view uses.
int WeiboContentView::heightOfNode(int width, const ContentDataPtr& node)
{
    if (!node)
        return 0;
    if (node->type == WeiboName::kUserInfo)
        return WeiboUserInfoContentView::getViewHeight(width, node);
    if (node->type == WeiboName::kText)
        return WeiboTextContentView::getViewHeight(width, node);
    if (node->type == WeiboName::kVideo)
        return WeiboVideoContentView::getViewHeight(width, node);
    if (node->type == WeiboName::kImage)
        return WeiboImageContentView::getViewHeight(width, node);
    if (node->type == WeiboName::kComment)
        return WeiboCommentContentView::getViewHeight(width, node);
    return 0;
}

// --- WeiboUserInfoContentView

WeiboUserInfoContentView::WeiboUserInfoContentView(const CGRect& frame) : WeiboContentView(WeiboName::kUserInfo, frame) {}

int WeiboUserInfoContentView::getViewHeight(int, const ContentDataPtr&)
{
    return int(DynamicStyle::kUserInfoHeight);
}

// The name line sits at the top of the portrait, and the time and source line ends level with its
// bottom edge.
void WeiboUserInfoContentView::initInnerControls()
{
    using namespace DynamicStyle;
    const CGFloat w = frame().width();
    const CGFloat left = kPortraitSide + kUserInfoGap;
    const CGFloat lower = kPortraitSide - kUserInfoLineHeight;
    auto label = [this](const CGRect& at, const QString& first, bool secondary) {
        auto* made = new UILabel(at);
        made->setFont(userInfoFont());
        made->setText(first);
        if (secondary)
            made->setTextColor(userInfoSecondary());
        addSubview(made);
        return made;
    };
    if (!imgProtrait) {
        imgProtrait = new UIImageView(CGRectMake(0, 0, kPortraitSide, kPortraitSide));
        addSubview(imgProtrait);
    }
    // Taking off the left offset twice leaves as much room to the right of the name as to its
    // left. The text given here stays visible until a node supplies a name.
    if (!lbDisplayName)
        lbDisplayName = label(CGRectMake(left, 0, w - 2 * left, kUserInfoLineHeight), QStringLiteral("Display Name"), false);
    if (!lbTime)
        lbTime = label(CGRectMake(left, lower, kTimeWidth, kUserInfoLineHeight), QStringLiteral("Time"), true);
    if (!lbFrom) {
        // The source label takes what remains of the line after the time, which is why the view's
        // final width must be known by now.
        const CGFloat fromLeft = left + kTimeWidth + kUserInfoGap;
        lbFrom = label(CGRectMake(fromLeft, lower, w - fromLeft, kUserInfoLineHeight), QStringLiteral("From"), true);
        lbFrom->setTextAlignment(NSTextAlignmentRight);
    }
}

void WeiboUserInfoContentView::updateCotent()
{
    if (!m_data)
        return;
    // Items are applied in list order, so a repeated name ends with its last value, unlike
    // getObjData, which returns the first. A label whose item is missing keeps its text.
    for (const ObjDataPtr& item : m_data->datas) {
        if (!item)
            continue;
        if (item->type == QLatin1String("username"))
            lbDisplayName->setText(item->data);
        else if (item->type == QLatin1String("time"))
            lbTime->setText(item->data);
        else if (item->type == QLatin1String("from"))
            lbFrom->setText(item->data);
        else if (item->type == QLatin1String("protrait") && item->mime == WeiboName::kUrl)
            loadPicture(imgProtrait, item->data);
    }
}

// --- WeiboTextContentView

WeiboTextContentView::WeiboTextContentView(const CGRect& frame) : WeiboContentView(WeiboName::kText, frame) {}

// toInt gives 0 for a missing setting or one that is not a number, so such a text node takes no
// room.
int WeiboTextContentView::getViewHeight(int, const ContentDataPtr& node)
{
    return node ? ContentData::getObjDataValue(node->params, WeiboName::kTextHeight).toInt() : 0;
}

// The superview check matters because the label may have moved to another cell's view in the
// meantime and must then stay there. The pointer is a QPointer, so it reads as null if the post
// has already deleted the label.
WeiboTextContentView::~WeiboTextContentView()
{
    // The label belongs to the post: it outlives the view.
    if (lbTextContent && lbTextContent->superview() == this)
        lbTextContent->removeFromSuperview();
}

void WeiboTextContentView::initInnerControls()
{
    // Clears out all children except the current label, which the post owns and which must not be
    // deleted here.
    for (UIView* child : subviews())
        if (child != lbTextContent.data())
            delete child;
    // A label still sitting in an earlier cell's view is moved into this one.
    if (lbTextContent && lbTextContent->superview() != this)
        addSubview(lbTextContent);
}

void WeiboTextContentView::updateCotent()
{
    if (lbTextContent)
        lbTextContent->setFrame(CGRectMake(0, 0, frame().width(), frame().height()));
}

// --- WeiboVideoContentView

WeiboVideoContentView::WeiboVideoContentView(const CGRect& frame) : WeiboContentView(WeiboName::kVideo, frame) {}

int WeiboVideoContentView::getViewHeight(int, const ContentDataPtr&)
{
    return int(DynamicStyle::kVideoHeight);
}

void WeiboVideoContentView::initInnerControls()
{
    using namespace DynamicStyle;
    if (!imgPreview) {
        // The height constant serves for both sides: the preview is square.
        imgPreview = new UIImageView(CGRectMake(kVideoLeft, 0, kVideoHeight, kVideoHeight));
        addSubview(imgPreview);
    }
    if (!btnPlay) {
        btnPlay = UIButton::buttonWithType(UIButtonTypeCustom);
        // The button covers the whole picture and is added after it, so a tap anywhere on the
        // preview starts playing.
        btnPlay->setFrame(imgPreview->frame());
        btnPlay->setTitle(QStringLiteral("播放"), UIControlStateNormal);
        btnPlay->setTitle(QStringLiteral("播放"), UIControlStateHighlighted);
        btnPlay->setTitleColor(playTitle(), UIControlStateNormal);
        btnPlay->setTitleColor(pressedTitle(), UIControlStateHighlighted);
        btnPlay->addTarget(this, &WeiboVideoContentView::btnPlayClicked, UIControlEventTouchUpInside);
        addSubview(btnPlay);
    }
}

void WeiboVideoContentView::updateCotent()
{
    if (!m_data)
        return;
    // A preview whose mime is not "url" is ignored, as its data would not be an address to load.
    for (const ObjDataPtr& item : m_data->datas)
        if (item && item->type == QLatin1String("preview") && item->mime == WeiboName::kUrl)
            loadPicture(imgPreview, item->data);
}

void WeiboVideoContentView::btnPlayClicked()
{
    if (m_data)
        send(WeiboName::kVideoPlay, {ContentData::item(WeiboName::kObjectId, m_data->contentId)});
}

// --- WeiboImageContentView

WeiboImageContentView::WeiboImageContentView(const CGRect& frame)
    : WeiboContentView(WeiboName::kImage, frame), maxRowImageCount(DynamicStyle::kPicturesPerRow), imageGap(DynamicStyle::kImageGap)
{
}

// Shares the width left after the gaps among the pictures of a full row, rounding down. At width
// 300 and gap 5, five pictures give (300 - 3 * 5) / 4 = 71; two give (300 - 5) / 2 = 147, which is
// cut to 120.
int WeiboImageContentView::calculateImageSize(int width, int gap, const ContentDataPtr& node)
{
    const int n = node ? int(node->datas.size()) : 0;
    // An empty node must leave here, since k would be 0 and the division below would fail.
    if (n == 0)
        return 0;
    const int k = std::min(n, int(DynamicStyle::kPicturesPerRow));
    return std::min((width - (k - 1) * gap) / k, DynamicStyle::kPictureMaxSide);
}

int WeiboImageContentView::viewHeight(int width, int gap, const ContentDataPtr& node)
{
    const int n = node ? int(node->datas.size()) : 0;
    if (n == 0)
        return 0;
    const int side = calculateImageSize(width, gap, node);
    // Adding one less than the row length rounds the division up: five pictures make (5 + 3) / 4 =
    // 2 rows. With a side of 71 and a gap of 5 the height is 2 * 71 + 5 = 147.
    const int rows = (n + DynamicStyle::kPicturesPerRow - 1) / DynamicStyle::kPicturesPerRow;
    return rows * side + (rows - 1) * gap;
}

int WeiboImageContentView::getViewHeight(int width, const ContentDataPtr& node)
{
    return viewHeight(width, DynamicStyle::kImageGap, node);
}

void WeiboImageContentView::initInnerControls()
{
    // The number of picture views depends on the node, so they are all rebuilt. imageViews is
    // cleared along with them because its pointers would otherwise refer to deleted views.
    qDeleteAll(subviews());
    imageViews.clear();
    layoutImages();
}

void WeiboImageContentView::layoutImages()
{
    if (!m_data || m_data->datas.isEmpty())
        return;
    const int side = calculateImageSize(int(frame().width()), imageGap, m_data);
    // At least one per row, because a value of 0 would divide by zero in the loop.
    const int perRow = std::max(1, maxRowImageCount);
    for (int i = 0; i < m_data->datas.size(); ++i) {
        // With four to a row, side 71 and gap 5, the sixth picture (i = 5) lands in column 1 of
        // row 1, at x = 76 and y = 76.
        const int x = (i % perRow) * (side + imageGap);
        const int y = (i / perRow) * (side + imageGap);
        auto* image = new UIImageView(CGRectMake(x, y, side, side));
        addSubview(image);
        // Loading starts while the views are being built, as this class has no updateCotent step
        // of its own.
        newImage(image, m_data->datas[i]);
    }
}

// For a null item the view keeps its place in the grid but stays empty and is not listed in
// imageViews. The list does not own the views; they belong to their superview.
void WeiboImageContentView::newImage(UIImageView* image, const ObjDataPtr& item)
{
    if (!image || !item)
        return;
    imageViews.append(image);
    loadPicture(image, item->data);
}

// --- WeiboLinkContentView

WeiboLinkContentView::WeiboLinkContentView(const CGRect& frame) : WeiboContentView(WeiboName::kLink, frame) {}

// --- WeiboView

WeiboView::WeiboView(const CGRect& frame) : UITableView(frame)
{
    setSeparatorStyle(UITableViewCellSeparatorStyleNone);
}

ContentDataPtr WeiboView::newDataUser(const QString& user, const QString& protrait, const QString& time, const QString& from)
{
    return node(WeiboName::kUserInfo, {ContentData::item(QStringLiteral("user"), user), ContentData::item(QStringLiteral("content"), protrait),
                                       ContentData::item(QStringLiteral("time"), time), ContentData::item(QStringLiteral("from"), from)});
}

ContentDataPtr WeiboView::newDataText(const QString& text)
{
    return node(WeiboName::kText, {ContentData::item(QStringLiteral("text"), text)});
}

// The null can be handed straight to appendContent, which skips it.
ContentDataPtr WeiboView::newDataVideo(const QString&)
{
    return nullptr;
}

// Holds a single picture, so its side is the full width, up to 120.
ContentDataPtr WeiboView::newDataImage(const QString& address, const QString& mime)
{
    return node(WeiboName::kImage, {ContentData::item(QStringLiteral("image"), address, mime)});
}

// The comment nodes are shared with the caller's list, not copied. No settings are added, so a
// caller with more than six comments has to append "show-all-comments" to params before any row
// shows.
ContentDataPtr WeiboView::newDataComment(const QList<ContentDataPtr>& comments)
{
    ContentDataPtr made = node(WeiboName::kComment, {});
    made->children = comments;
    return made;
}

// Has the same kind as the list node; only its place among the list's children tells the two
// apart.
ContentDataPtr WeiboView::newDataCommentContent(const QString& text, const QString& user)
{
    return node(WeiboName::kComment, {ContentData::item(QStringLiteral("user"), user), ContentData::item(QStringLiteral("content"), text)});
}
