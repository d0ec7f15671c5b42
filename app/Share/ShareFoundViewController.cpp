/*
 * Builds a fixed table of four rows once, in the constructor, and opens a page for the row that is
 * tapped. The tag given to a cell when it is made is the only link between a row and its action:
 * the tap handler reads it back from the static cell and ignores the row number. Rows can
 * therefore change places as long as they keep their tags.
 */
#include "Share/ShareFoundViewController.h"

#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"
#include "Utils/OLServerConfig.h"

namespace {

// HIDDEN does not take the row out of the table; the height method has to collapse it.
UITableViewCell* entryCell(NSInteger tag, const QString& picture, const QString& title, bool hidden = false)
{
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, QString());
    cell->setTag(tag);
    cell->imageView()->setImage(UIImage::imageNamed(picture));
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(ShareStyle::foundEntryFont());
    cell->textLabel()->setTextColor(ShareStyle::foundEntryText());
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->setHidden(hidden);
    return cell;
}

} // namespace

ShareFoundViewController::ShareFoundViewController() : BaseTableViewController(UITableViewStylePlain)
{
    setStaticSections({{QString(), QString(),
                        {entryCell(kTagHotMom, QStringLiteral("found_hotmom"), QStringLiteral("辣妈秀")),
                         entryCell(kTagBabyShow, QStringLiteral("found_babyshow"), QStringLiteral("宝宝秀")),
                         entryCell(kTagSeasonResults, QStringLiteral("found_prize"), QStringLiteral("宝宝秀三期中奖名单"), true),
                         entryCell(kTagFamilyShare, QStringLiteral("found_family"), QStringLiteral("亲友圈"))}}});
}

void ShareFoundViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    tableView()->setBackgroundColor(ShareStyle::pageBackground());
    tableView()->setTableFooterView(new UIView(CGRect(0, 0, 320, 0))); // no separators below the last row
}

CGFloat ShareFoundViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // A missing cell and a hidden one both get the collapsed height, as || binds tighter than the
    // conditional operator.
    const UITableViewCell* cell = staticCellAt(indexPath);
    return !cell || cell->isHidden() ? ShareStyle::kFoundHiddenRowHeight : ShareStyle::kFoundRowHeight;
}

void ShareFoundViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Done before the early return, so the row does not stay highlighted when nothing opens.
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UITableViewCell* cell = staticCellAt(indexPath);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!cell || !app)
        return;
    // A board or scene that is not found leaves the page null, and the tap then opens nothing.
    auto push = [this](const QString& board, const QString& scene) {
        UIStoryboardPtr story = UIStoryboard::storyboardWithName(board);
        UIViewController* page = story ? story->instantiateViewControllerWithIdentifier(scene) : nullptr;
        if (page && navigationController())
            navigationController()->pushViewController(page, true);
    };
    switch (cell->tag()) {
    case kTagHotMom: app->showHotMomPage(this); break;
    case kTagBabyShow: push(QStringLiteral("ChildrenPresentation"), QStringLiteral("BabyShowVC")); break;
    // The address comes from the session's configuration; without one this case does nothing.
    case kTagSeasonResults:
        if (const OLServerConfig* config = OLServerConfig::ofSession())
            app->showWebView(this, config->getBabySeason3Url(), QStringLiteral("宝宝秀三期中奖名单"));
        break;
    case kTagFamilyShare: push(QStringLiteral("Share"), QStringLiteral("familyshare")); break;
    default: break;
    }
}
