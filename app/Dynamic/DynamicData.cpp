/*
 * Converts a family share into the list of content nodes that make up a timeline post. setData
 * keeps the share and runs the builders in display order; each reads the kept share and gives null
 * when it has nothing to build from. The text node is the special case: its builder also fills the
 * post's one text label and stores the measured height as a setting. Comments become a node of
 * their own with one child per comment.
 */
#include "Dynamic/DynamicData.h"

#include "Common/QHAttributedLabel.h"
#include "Dynamic/WeiboTextLabel.h"

using namespace WeiboName;

namespace {
// Compared with the share's type. The source line is chosen by its category instead, so the two
// are independent although both test for 3.
constexpr int kVideoShare = 3;

QString sourceOf(int category)
{
    if (category == 3)
        return QStringLiteral("来自微视");
    if (category == 2)
        return QStringLiteral("来自用户");
    return QStringLiteral("");
}

ContentDataPtr node(const QString& type, const QString& contentId)
{
    auto n = std::make_shared<ContentData>();
    n->type = type;
    n->contentId = contentId;
    return n;
}
} // namespace

DynamicData::DynamicData() = default;

// The label is a widget with no parent while no cell shows it; a cell's text view that holds it lets it go when
// the cell goes.
DynamicData::~DynamicData() { delete m_label.data(); }

// May be called again for another share: the old nodes are cleared first, and a null share leaves
// the post without nodes.
void DynamicData::setData(const OLSharePtr& share)
{
    m_share = share;
    contents.clear();
    if (!share)
        return;
    weiboId = share->shareId();
    // A braced list is evaluated from left to right, which fixes the order of the nodes. The video
    // builder returns null for other kinds of share, and such entries are skipped.
    for (const ContentDataPtr& n : {newUserInfo(), newTextContent(), newVideoContent(), newCommentContent()})
        if (n)
            appendContent(n);
}

ContentDataPtr DynamicData::newUserInfo() const
{
    if (!m_share)
        return nullptr;
    ContentDataPtr n = node(kUserInfo, m_share->objectId());
    n->datas = {ContentData::item(QStringLiteral("username"), m_share->name()),
                ContentData::item(QStringLiteral("protrait"), m_share->portrait(), kUrl),
                ContentData::item(QStringLiteral("time"), QStringLiteral("")),
                ContentData::item(QStringLiteral("from"), sourceOf(m_share->category()))};
    return n;
}

ContentDataPtr DynamicData::newTextContent()
{
    if (!m_share)
        return nullptr;
    ContentDataPtr n = node(kText, m_share->objectId());
    n->datas = {ContentData::item(kText, m_share->content())};
    // The label is reused when the post is filled again. The guarded pointer turns null if the
    // label was destroyed elsewhere, for instance together with a parent view, and a new one is
    // made then.
    if (!m_label)
        m_label = new QHAttributedLabel;
    // Has to run before the next step, which reads the label's height from its frame; the other
    // way round, the height would belong to the earlier text.
    WeiboTextLabel::updateTextContentLabel(m_label, n);
    // The cast drops the fraction: a height of 37.8 is stored as "37".
    n->params = {ContentData::item(kTextHeight, QString::number(int(m_label->frame().height())))};
    return n;
}

ContentDataPtr DynamicData::newVideoContent() const
{
    if (!m_share || m_share->type() != kVideoShare)
        return nullptr;
    ContentDataPtr n = node(kVideo, m_share->objectId());
    const QStringList& pictures = m_share->pictures();
    n->datas = {ContentData::item(QStringLiteral("preview"), pictures.isEmpty() ? QStringLiteral("") : pictures.first(), kUrl)};
    return n;
}

ContentDataPtr DynamicData::newComment(const OLCommentPtr& comment) const
{
    if (!m_share || !comment)
        return nullptr;
    // A single comment's node has no content id of its own; the comment's id travels as the item
    // "id" in its data.
    ContentDataPtr n = node(kComment, QString());
    n->datas = {ContentData::item(QStringLiteral("id"), comment->commentId()),
                ContentData::item(QStringLiteral("userid"), comment->userId()),
                ContentData::item(QStringLiteral("username"), comment->name()),
                ContentData::item(QStringLiteral("useralias"), comment->alias()),
                ContentData::item(QStringLiteral("touserid"), comment->toUserId()),
                ContentData::item(QStringLiteral("tousername"), comment->toName()),
                ContentData::item(QStringLiteral("touseralias"), comment->toAlias()),
                ContentData::item(QStringLiteral("content"), comment->content())};
    return n;
}

ContentDataPtr DynamicData::newCommentContent() const
{
    if (!m_share)
        return nullptr;
    ContentDataPtr n = node(kComment, m_share->objectId());
    // A null entry in the comment list yields no node and is passed over.
    for (const OLCommentPtr& c : m_share->commentList())
        if (ContentDataPtr one = newComment(c))
            n->children.append(one);
    if (!n->children.isEmpty()) {
        // A share without a praise object counts as 0 likes; a total of 12 is stored as the text
        // "12".
        const int likes = m_share->praise() ? m_share->praise()->total() : 0;
        n->params = {ContentData::item(kShowAllComments, kNo), ContentData::item(kLikeCount, QString::number(likes))};
    }
    return n;
}
