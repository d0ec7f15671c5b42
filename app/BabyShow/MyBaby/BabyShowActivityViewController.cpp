/*
 * Shows the contest's details, its tips for winning votes and the introduction row that leads to
 * those tips. Both screens build their cells once in viewDidLoad, hand them to the table as static
 * sections and later answer row heights from the frames of the labels and pictures inside. Cell
 * order, row numbers and height rules therefore have to change together. The details screen takes
 * its two web addresses from the session configuration and disables a button whose address is
 * empty.
 */
#include "BabyShowActivityViewController.h"

#include "Common/UIView+Sizes.h"
#include "MyBabyStyle.h"
#include "BabyShow/MyBaby/ui/ContestCellParts.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"

using namespace MyBabyStyle;

namespace {

// Positions in the static section that viewDidLoad sets; the invite button follows as kRulesRow +
// 1, which is 3.
constexpr int kBoxRow = 0, kPictureRow = 1, kRulesRow = 2;

UITableViewCell* plainCell()
{
    // Static cells are kept and not dequeued, so they need no reuse identifier.
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, QString());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(pageBackground());
    return cell;
}

UIButton* pageButton(const QString& title)
{
    auto* b = new UIButton(CGRectZero);
    b->setTitle(title, UIControlStateNormal);
    b->titleLabel()->setFont(pageButtonFont());
    b->setTitleColor(pageButtonTitle(), UIControlStateNormal);
    b->setBackgroundColor(pageButtonBackground());
    return b;
}

// The height TEXT needs in FONT within WIDTH, with no limit of lines.
CGFloat measuredHeight(UILabel* label, CGFloat width)
{
    label->setNumberOfLines(0);
    // Rounded up so that a fractional height does not cut the last line: 41.2 becomes 42. The
    // label keeps its unlimited number of lines afterwards, which the text needs when drawn at
    // this height.
    return std::ceil(label->sizeThatFits(CGSize(width, 0)).height());
}

} // namespace

QString BabayShowActivityViewController::rulesText()
{
    return QStringLiteral("活动规则：\n"
                          "1. 上传一张宝宝的照片参加宝宝秀，照片审核通过后即进入排行榜。\n"
                          "2. 每人每天可以给每张参赛照片投一票，自己也可以给宝宝投票。\n"
                          "3. 按活动结束时的票数排名，前三名的宝宝获得大奖，前一百名获得纪念奖。\n"
                          "4. 参赛即可领取滴滴出行红包，每个帐号限领一次。\n"
                          "5. 发现刷票等作弊行为的，取消参赛资格。");
}

BabayShowActivityViewController::BabayShowActivityViewController() { setTitle(QStringLiteral("活动详情")); }

QString BabayShowActivityViewController::didiUrl() const
{
    const OLServerConfig* config = OLServerConfig::ofSession();
    // An absent configuration and an absent address both end as an empty string, so callers have
    // just one case to test.
    return config ? config->getWebDidiUrl() : QString();
}

QString BabayShowActivityViewController::raceUrl() const
{
    const OLServerConfig* config = OLServerConfig::ofSession();
    return config ? config->getHttpAddrByKey(QStringLiteral("h5_babyrace")) : QString();
}

void BabayShowActivityViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    tableView()->setBackgroundColor(pageBackground());
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    const CGFloat W = view()->bounds().width();
    // One content width for the whole page, the view's width less a margin on both sides; it is
    // taken once, when the view loads.
    const CGFloat w = W - 2 * kActivityMargin;

    UITableViewCell* box = plainCell();
    m_didiContainer = new UIView(CGRect(kActivityMargin, kActivityMargin, w, kActivityBoxHeight - 2 * kActivityMargin));
    m_didiContainer->setBackgroundColor(boxBackground());
    box->contentView()->addSubview(m_didiContainer);
    // Centred by height in the box, which already has its frame. The title and the button beside
    // it take their top and bottom from this one, so it has to be placed first.
    m_ticket = new UIView(CGRect(kActivityMargin, (m_didiContainer->bounds().height() - kTicketHeight) / 2, kTicketWidth, kTicketHeight));
    m_ticket->setBackgroundColor(ticketBackground());
    auto* ticketText = new UILabel(m_ticket->bounds());
    ticketText->setText(QStringLiteral("滴滴红包"));
    ticketText->setFont(boxTitleFont());
    ticketText->setTextColor(pageButtonTitle());
    ticketText->setTextAlignment(NSTextAlignmentCenter);
    m_ticket->addSubview(ticketText);
    m_didiContainer->addSubview(m_ticket);
    // One margin before the ticket, its width, and one margin after it.
    const CGFloat textLeft = kActivityMargin * 2 + kTicketWidth;
    auto* boxTitle = new UILabel(CGRect(textLeft, m_ticket->frame().y(), w - textLeft - kActivityMargin, kLineHeight));
    boxTitle->setText(QStringLiteral("参赛就送滴滴红包"));
    boxTitle->setFont(boxTitleFont());
    boxTitle->setTextColor(rulesColor());
    m_didiContainer->addSubview(boxTitle);
    m_get = pageButton(QStringLiteral("立即领取"));
    // The button's height is kButtonHeight + 4 and its top lies as far above the ticket's bottom,
    // so the lower edges meet. The width gives way when the box is too narrow for kGetButtonWidth.
    m_get->setFrame(CGRect(textLeft, m_ticket->frame().bottom() - kButtonHeight - 4, qMin(kGetButtonWidth, w - textLeft - kActivityMargin), kButtonHeight + 4));
    m_get->setBackgroundColor(pageButtonBackground());
    m_get->addTarget(this, &BabayShowActivityViewController::btnGetDidiClicked, UIControlEventTouchUpInside);
    m_didiContainer->addSubview(m_get);
    // Without the package's address there is nothing to open.
    m_get->setEnabled(!didiUrl().isEmpty());
    // The background is a fixed colour that does not follow the enabled state, so the disabled
    // look is set by hand. This is decided once, when the view loads.
    if (!m_get->isEnabled())
        m_get->setBackgroundColor(pageButtonDisabled());

    UITableViewCell* picture = plainCell();
    const UIImage image = UIImage::imageNamed(QStringLiteral("share_baby_activity"));
    const CGSize ps = image.size();
    // Scales the height with the width: a picture of 640 by 320 shown 300 wide gets 150. A missing
    // picture has no width, and the test avoids dividing by zero and gives height 0.
    const CGFloat h = ps.width() >= 1 ? std::floor(w * ps.height() / ps.width()) : 0;
    m_activity = new UIImageView(CGRect(kActivityMargin, kActivityMargin, w, h));
    m_activity->setImage(image);
    picture->contentView()->addSubview(m_activity);

    UITableViewCell* rules = plainCell();
    m_rules = new UILabel(CGRectZero);
    m_rules->setFont(rulesFont());
    m_rules->setTextColor(rulesColor());
    m_rules->setText(rulesText());
    // Measured after font and text are set, since both decide the height. Half of the extra goes
    // above the label; the row height adds the whole of it, which leaves the other half below.
    m_rules->setFrame(CGRect(kActivityMargin, kActivityRulesExtra / 2, w, measuredHeight(m_rules, w)));
    rules->contentView()->addSubview(m_rules);

    UITableViewCell* invite = plainCell();
    m_invite = pageButton(QStringLiteral("邀请微信好友参加"));
    m_invite->setFrame(CGRect(kActivityMargin, (kActivityButtonRowHeight - OLSpacing::kControlHeight) / 2, w, OLSpacing::kControlHeight));
    m_invite->addTarget(this, &BabayShowActivityViewController::btnInviteClicked, UIControlEventTouchUpInside);
    // The same rule as for the button above: no address, no action, and the disabled colour.
    m_invite->setEnabled(!raceUrl().isEmpty());
    if (!m_invite->isEnabled())
        m_invite->setBackgroundColor(pageButtonDisabled());
    invite->contentView()->addSubview(m_invite);

    for (UIView* v : {m_didiContainer, m_ticket, static_cast<UIView*>(m_get), static_cast<UIView*>(m_invite)})
        v->layer()->setCornerRadius(kActivityCorner);
    m_get->setClipsToBounds(true);
    // The order here defines the row numbers used in tableViewHeightForRowAtIndexPath. The frames
    // are complete by now, so the table can ask for heights at once.
    setStaticSections({{QString(), QString(), {box, picture, rules, invite}}});
}

CGFloat BabayShowActivityViewController::tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    if (indexPath.section() == 0 && indexPath.row() == kBoxRow)
        return kActivityBoxHeight;
    // The picture's top offset is repeated below it: a height of 150 at y 12 makes a row of 174.
    // Before viewDidLoad there is no picture view, and the base class answers.
    if (indexPath.section() == 0 && indexPath.row() == kPictureRow && m_activity)
        return m_activity->frame().height() + 2 * m_activity->frame().y();
    if (indexPath.section() == 0 && indexPath.row() == kRulesRow && m_rules)
        return m_rules->frame().height() + kActivityRulesExtra;
    if (indexPath.section() == 0 && indexPath.row() == kRulesRow + 1)
        return kActivityButtonRowHeight;
    return UITableViewController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
}

void BabayShowActivityViewController::btnGetDidiClicked()
{
    // Looked up again at the tap instead of being kept from loading, so the address may have
    // become empty in the meantime and is tested once more.
    const QString url = didiUrl();
    if (url.isEmpty())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWebView(this, url, QString());
}

void BabayShowActivityViewController::btnInviteClicked()
{
    // Read afresh like the other address; an empty one shares nothing.
    const QString url = raceUrl();
    if (url.isEmpty())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->shareUrlToWeiXin(this, QStringLiteral("我参加了托维玛秀萌宝赢大奖，进来就能领取滴滴红包，快来看看~"),
                              UIImage::imageNamed(QStringLiteral("velotaicon")), url);
}

// ---- tactics

QString BabyShowActivityTacticViewController::contentOfRow(int row)
{
    // Row 0 is the title and the others are the paragraphs under the heading of the same index in
    // kHeadings, so both lists must keep the same order.
    switch (row) {
    case 0: return QStringLiteral("想要宝宝得到高票数，以下几点很重要（一定要认真读）");
    case 1:
        return QStringLiteral("可以选择手机拍摄，也可以上传专业相机拍摄的宝宝图片，但不论哪一种，图片质量要好，光线要足，不能模糊。想想如果在"
                              "一群高亮的宝宝图片中，如果唯独你的照片不清晰，又暗暗的，这岂不是让宝宝直接输在了起跑线上？");
    case 2:
        return QStringLiteral("就是参赛的宝宝图片，表现了宝宝的哪一样特质，比如说：要么萌，要么有趣，要么搞怪，等等，总之尽量选择“与众不同”"
                              "的宝宝照片，这样才能激起别人多看喝投票的欲望。");
    case 3:
        return QStringLiteral("就是发图片时，配合发送的文字内容。不要小看这里呦，一个好的宝宝图片场景，配合一句萌萌哒的解说，激起看照片的人给"
                              "你评论的欲望，想不让他投票都难！");
    case 4:
        return QStringLiteral("刚刚审核通过的宝宝照片，只会出现在“最新排行”榜中，相当于宝宝的照片只有1个展示位。所以这个时候就需要赶快拉亲友"
                              "来投票，尽量将宝宝的图片顶进最热榜前200名，越高越好。这就相当于在最新榜和最热榜分别有一个宝宝照片的展示位。"
                              "曝光机会增多，得票机会自然也就越多啦。");
    case 5:
        return QStringLiteral("每人每天都可以给宝宝投一票（不要忘记自己也可以给宝宝投票），但亲友每天去排行榜中翻你的宝宝照片，费时又费力。"
                              "只需你们加为亲友，他们就可以在“实名圈”中看到你的宝宝照片（只有你的宝宝照片，没有其他人的），直接在那里点击投"
                              "票就可以，每天1票，省时省力～");
    case 6:
        return QStringLiteral("参加投票的亲友，还可以参与抽取全城热恋钻石对戒，不要忘记拉亲友投票的时候，一定告诉他们，给他们足够的动力帮你"
                              "投票～");
    case 7:
        return QStringLiteral("通过微信、短信和口头邀请等方式邀请亲友注册“托维玛”\n搜索亲友的注册手机号码，并添加为亲友\n每天打开“实名圈”，"
                              "找到你的宝宝照片，投出一票");
    default: return QString();
    }
}

namespace {
// Indexed by row, with null for row 0, which has no heading. viewDidLoad reads it for every row
// below kRows, so the table needs at least that many entries.
const char* const kHeadings[] = {nullptr, "一、照片要清晰", "二、照片要有特点", "三、文字要有趣", "四、冲进最热榜",
                                 "五、加为亲友更方便", "六、投票也有奖", "七、拉票三步走"};
}

BabyShowActivityTacticViewController::BabyShowActivityTacticViewController() { setTitle(QStringLiteral("拉票攻略")); }

void BabyShowActivityTacticViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // The same width is computed again in updateLabel, so that headings, pictures and texts line
    // up.
    const CGFloat w = view()->bounds().width() - kTacticSideLess;
    QList<UITableViewCell*> cells;
    for (int row = 0; row < kRows; ++row) {
        UITableViewCell* cell = plainCell();
        cell->setBackgroundColor(OLPalette::background());
        // The top of the text depends on what stands above it: nothing in row 0, heading and
        // picture in rows 1 to 3, a heading alone from row 4 on.
        CGFloat top = kTacticTitleExtra;
        if (kHeadings[row]) {
            auto* heading = new UILabel(CGRect(kTacticSideLess / 2, OLSpacing::kSmall, w, kTacticHeadingHeight));
            heading->setText(QString::fromUtf8(kHeadings[row]));
            heading->setFont(tacticHeadingFont());
            heading->setTextColor(tacticHeadingColor());
            cell->contentView()->addSubview(heading);
            top = row <= 3 ? kTacticPictureExtra : kTacticHeadingExtra;
        }
        if (row >= 1 && row <= 3) {
            auto* picture = new UIImageView(CGRect(kTacticSideLess / 2, OLSpacing::kSmall + kTacticHeadingHeight, w, kTacticPictureHeight));
            // The row number picks the picture, so row 2 shows "babyshow_tactic_2".
            picture->setImage(UIImage::imageNamed(QStringLiteral("babyshow_tactic_%1").arg(row)));
            picture->setContentMode(UIViewContentModeScaleAspectFit);
            cell->contentView()->addSubview(picture);
        }
        // The height starts at 0 and is set by loadContent, once font and text are known.
        auto* label = new UILabel(CGRect(kTacticSideLess / 2, top, w, 0));
        label->setFont(row == 0 ? tacticTitleFont() : tacticFont());
        label->setTextColor(row == 0 ? tacticHeadingColor() : tacticColor());
        cell->contentView()->addSubview(label);
        // Appended in row order, so that an index in m_labels is also the row number that
        // loadContent passes to contentOfRow.
        m_labels.append(label);
        cells.append(cell);
    }
    // Fills and measures the labels before the table gets the cells, because the row heights are
    // read from the label frames.
    loadContent();
    setStaticSections({{QString(), QString(), cells}});
}

void BabyShowActivityTacticViewController::loadContent()
{
    for (int row = 0; row < m_labels.size(); ++row)
        updateLabel(m_labels[row], contentOfRow(row));
}

void BabyShowActivityTacticViewController::updateLabel(UILabel* label, const QString& text)
{
    if (!label)
        return;
    const CGFloat w = view()->bounds().width() - kTacticSideLess;
    label->setText(text);
    // Keeps the position chosen in viewDidLoad and replaces just the size, so a text can be set
    // again without moving the label.
    const CGRect f = label->frame();
    label->setFrame(CGRect(f.x(), f.y(), w, measuredHeight(label, w)));
}

CGFloat BabyShowActivityTacticViewController::tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const int row = int(indexPath.row());
    UILabel* label = indexPath.section() == 0 ? labelOfRow(row) : nullptr;
    // A row without a label, or one in another section, is left to the base class.
    if (!label)
        return UITableViewController::tableViewHeightForRowAtIndexPath(tableView, indexPath);
    // Has to repeat the choice of top made in viewDidLoad: the label starts at this offset, so
    // offset, label height and bottom space add up to the row. Row 2 uses kTacticPictureExtra, row
    // 5 kTacticHeadingExtra.
    const CGFloat extra = row == 0 ? kTacticTitleExtra : row <= 3 ? kTacticPictureExtra : kTacticHeadingExtra;
    return label->frame().height() + extra + kTacticBottom;
}

// ---- introduction row

BabyShowActivityIntroCell::BabyShowActivityIntroCell()
    : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_text = new UILabel(CGRectZero);
    m_text->setText(QStringLiteral("拉亲友来投票，宝宝就能冲进排行榜，赢取大奖！"));
    m_text->setNumberOfLines(0);
    m_text->setFont(introFont());
    m_text->setTextColor(introColor());
    contentView()->addSubview(m_text);
    m_detail = ContestCellParts::outlineButton(QStringLiteral("拉票攻略"));
    m_detail->addTarget(this, &BabyShowActivityIntroCell::btnViewDetailClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_detail);
}

void BabyShowActivityIntroCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat m = OLSpacing::kMargin;
    // The button is wider than kInviteButtonWidth by kSmall, and its left edge moves by the same
    // amount, so its right edge stays one margin from the border.
    m_detail->setFrame(CGRect(b.width() - m - kInviteButtonWidth - OLSpacing::kSmall, (b.height() - kInviteButtonHeight) / 2,
                              kInviteButtonWidth + OLSpacing::kSmall, kInviteButtonHeight));
    // Placed after the button, whose left edge limits it: with that edge at 220 and a margin of 16
    // the width is 188, so the text ends at 204, one margin before the button.
    m_text->setFrame(CGRect(m, 0, qMax<CGFloat>(0, m_detail->frame().x() - 2 * m), b.height()));
}

void BabyShowActivityIntroCell::btnViewDetailClicked()
{
    UIViewController* owner = viewController(this);
    // The tips are pushed, so a tap on a row that is on no screen, or on a screen without a
    // navigation controller, does nothing.
    if (!owner || !owner->navigationController())
        return;
    // A screen created in code has no storyboard of its own, so the scene is then looked up in
    // "ChildrenPresentation" by name.
    UIStoryboardPtr story = owner->storyboard() ? owner->storyboard() : UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"));
    if (UIViewController* tactics = story->instantiateViewControllerWithIdentifier(QStringLiteral("babyActivityTactic")))
        owner->navigationController()->pushViewController(tactics, true);
}
