/*
 * Lists the picture folders on disk and lets the user choose from them in a grid of thumbnails.
 * The screen reads the groups once, when its view loads, rebuilds the tiles whenever a group is
 * shown, and refreshes borders and count after each tap. The choice is kept as file paths rather
 * than tile positions, so it survives a change of group and keeps the order of the taps. Done and
 * cancel both go through finish, which dismisses the screen and hands the result to the callback.
 */
#include "album/OLAlbumPicker.h"

#include "uikit/UILayoutView.h"

#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>

namespace {

QString& rootForTesting()
{
    static QString folder;
    return folder;
}

const QStringList& pictureFilters()
{
    static const QStringList filters{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                     QStringLiteral("*.bmp"), QStringLiteral("*.gif"),  QStringLiteral("*.webp")};
    return filters;
}

// Matches by file name alone and opens nothing, so a damaged file with a picture's ending is still
// listed. The photos are bare names, which pathAt joins to the folder.
OLAlbumGroup groupOf(const QString& folder)
{
    QDir dir(folder);
    dir.setNameFilters(pictureFilters());
    // Without QDir::CaseSensitive the name filters ignore case, so "*.jpg" also finds "A.JPG".
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return OLAlbumGroup{dir.dirName(), dir.absolutePath(), dir.entryList()};
}

constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kGap = 4;
constexpr int kColumns = 4;

} // namespace

QString OLAlbumRoot()
{
    if (!rootForTesting().isEmpty())
        return rootForTesting();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void OLAlbumSetRootForTesting(const QString& folder) { rootForTesting() = folder; }

QList<OLAlbumGroup> OLAlbumGroups(const QString& root)
{
    const QString top = root.isEmpty() ? OLAlbumRoot() : root;
    QList<OLAlbumGroup> out;
    // A missing root gives an empty list, and the picker then opens with no tiles.
    if (top.isEmpty() || !QFileInfo(top).isDir())
        return out;
    if (OLAlbumGroup g = groupOf(top); !g.photos.isEmpty())
        out.append(g);
    QStringList folders;
    // FollowSymlinks is not set, so linked folders are not descended into and a link back to a
    // parent cannot make the walk endless.
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    // The iterator promises no order. Sorting whole paths makes it stable and puts a folder ahead
    // of its own subfolders.
    folders.sort();
    for (const QString& f : folders)
        if (OLAlbumGroup g = groupOf(f); !g.photos.isEmpty())
            out.append(g);
    return out;
}

void OLAlbumScreenPicker::pick(UIViewController* guard, int limit, std::function<void(const QStringList&)> done)
{
    // With no caller there is nothing to present over, and the callback is not called.
    if (!guard)
        return;
    // Tracks the caller weakly: if it is destroyed while the picker is open, the answer is
    // dropped.
    QPointer<UIViewController> caller(guard);
    auto* picker = new OLAlbumPickerViewController(limit, [caller, done](const QStringList& paths) {
        if (caller && done)
            done(paths);
    });
    auto* nav = new UINavigationController(picker);
    guard->presentViewController(nav, true);
}

// A negative limit becomes 0, which lets nothing be chosen.
OLAlbumPickerViewController::OLAlbumPickerViewController(int limit, std::function<void(const QStringList&)> done)
    : m_limit(std::max(0, limit)), m_done(std::move(done))
{
}

void OLAlbumPickerViewController::loadView()
{
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
    view()->setBackgroundColor(UIColor::whiteColor());
    m_groups = OLAlbumGroups();
    QStringList names;
    for (const OLAlbumGroup& g : m_groups)
        names.append(g.name);
    groupBar = new UISegmentedControl(names);
    view()->addSubview(groupBar);
    groupBar->addTarget(this, [this](UIControl*) { showGroup(int(groupBar->selectedSegmentIndex())); }, UIControlEventValueChanged);
    grid = new UIScrollView;
    view()->addSubview(grid);
    countLabel = new UILabel;
    countLabel->setTextAlignment(NSTextAlignmentCenter);
    navigationItem()->setTitleView(countLabel);
    btnCancel = new UIButton(CGRectMake(0, 0, 50, 30));
    btnCancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    btnCancel->addTarget(this, &OLAlbumPickerViewController::cancel, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(btnCancel));
    btnDone = new UIButton(CGRectMake(0, 0, 50, 30));
    btnDone->setTitle(QStringLiteral("完成"), UIControlStateNormal);
    btnDone->addTarget(this, &OLAlbumPickerViewController::done, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(btnDone));
    for (UIButton* b : {btnCancel, btnDone})
        b->setTitleColor(UIColor::fromRgb(184, 78, 0), UIControlStateNormal);
    showGroup(0);
}

void OLAlbumPickerViewController::viewWillLayoutSubviews()
{
    // The layout callback is connected before the grid exists, so an early call has to stop here.
    if (!grid)
        return;
    const CGFloat w = view()->bounds().width();
    // With fewer than two groups there is nothing to switch between, and the grid takes the bar's
    // space as well.
    groupBar->setHidden(m_groups.size() < 2);
    groupBar->setFrame(CGRectMake(kGap * 2, kGap * 2, w - kGap * 4, kBarHeight - kGap * 4));
    const CGFloat top = groupBar->isHidden() ? 0 : kBarHeight;
    static_cast<UIView*>(grid)->setFrame(CGRectMake(0, top, w, view()->bounds().height() - top));
    layoutGrid();
}

// An index outside the group, or no group at all, gives an empty path, which togglePhoto takes as
// nothing to do.
QString OLAlbumPickerViewController::pathAt(int index) const
{
    if (m_group < 0 || m_group >= m_groups.size())
        return {};
    const OLAlbumGroup& g = m_groups.at(m_group);
    return index >= 0 && index < g.photos.size() ? QDir(g.folder).filePath(g.photos.at(index)) : QString();
}

void OLAlbumPickerViewController::showGroup(int index)
{
    m_group = index;
    // When the change came from the bar itself the indexes already agree, and the bar is not set
    // again.
    if (groupBar && groupBar->selectedSegmentIndex() != index && index < groupBar->numberOfSegments())
        groupBar->setSelectedSegmentIndex(index);
    // Removal clears the old tiles from the grid at once, while their deletion waits for the event
    // loop.
    for (UIButton* t : tiles)
        t->deleteLater(), t->removeFromSuperview();
    tiles.clear();
    const int count = m_group < m_groups.size() ? int(m_groups.at(m_group).photos.size()) : 0;
    for (int i = 0; i < count; ++i) {
        auto* tile = new UIButton;
        tile->setClipsToBounds(true);
        QImageReader reader(pathAt(i));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scales while reading, so a large photo does not become a full-size pixmap. The shorter
        // side becomes 160: 4000 x 3000 is read as 213 x 160. If the size is unknown beforehand,
        // the picture is read unscaled.
        if (size.isValid())
            reader.setScaledSize(size.scaled(160, 160, Qt::KeepAspectRatioByExpanding));
        // An unreadable picture still gets a tile, which keeps tile positions in step with the
        // photo list.
        tile->setBackgroundImage(UIImage(QPixmap::fromImage(reader.read())), UIControlStateNormal);
        tile->layer()->setBorderColor(UIColor::fromRgb(255, 142, 21));
        // The captured index refers to the group shown now; it stays right because showing another
        // group replaces all the tiles.
        tile->addTarget(this, [this, i](UIControl*) { togglePhoto(i); }, UIControlEventTouchUpInside);
        grid->addSubview(tile);
        tiles.append(tile);
    }
    layoutGrid();
}

void OLAlbumPickerViewController::layoutGrid()
{
    if (!grid)
        return;
    const CGFloat w = grid->bounds().width();
    // Four columns need five gaps. A width of 320 gives (320 - 20) / 4 = 75, so tile 5, in column
    // 1 and row 1, sits at 83, 83.
    const CGFloat side = std::floor((w - kGap * (kColumns + 1)) / kColumns);
    for (int i = 0; i < tiles.size(); ++i) {
        UIButton* t = tiles.at(i);
        t->setFrame(CGRectMake(kGap + (i % kColumns) * (side + kGap), kGap + (i / kColumns) * (side + kGap), side, side));
        // Looked up by path on each layout, so returning to a group shows its earlier choices
        // marked.
        const bool chosen = m_chosen.contains(pathAt(i));
        t->setSelected(chosen);
        t->layer()->setBorderWidth(chosen ? 3 : 0);
    }
    // Rounds up to count a partly filled row: 5 tiles give 2 rows, and with a side of 75 the
    // content height is 4 + 2 * 79 = 162.
    const int rows = int((tiles.size() + kColumns - 1) / kColumns);
    grid->setContentSize(CGSizeMake(w, kGap + rows * (side + kGap)));
    // The count covers the choices of all groups, not just the one shown.
    countLabel->setText(QStringLiteral("已选 %1/%2").arg(m_chosen.size()).arg(m_limit));
    countLabel->sizeToFit();
}

void OLAlbumPickerViewController::togglePhoto(int index)
{
    const QString path = pathAt(index);
    if (path.isEmpty())
        return;
    // Unchoosing is tested before the limit, so it still works when the choice is full; a tap on a
    // further picture then changes nothing. A picture chosen again moves to the end of the order.
    if (m_chosen.contains(path))
        m_chosen.removeAll(path);
    else if (m_chosen.size() < m_limit)
        m_chosen.append(path);
    layoutGrid();
}

void OLAlbumPickerViewController::done() { finish(m_chosen); }
void OLAlbumPickerViewController::cancel() { finish({}); }

void OLAlbumPickerViewController::finish(const QStringList& paths)
{
    // Taking the callback out first means a second done or cancel finds none and answers nothing.
    // The explicit reset is needed because a moved-from std::function has no specified content.
    auto done = std::move(m_done);
    m_done = nullptr;
    // Inside a navigation controller, that controller is what was presented, so its presenter is
    // the one asked to dismiss.
    UIViewController* host = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    if (UIViewController* presenter = host->presentingViewController())
        presenter->dismissViewControllerAnimated(true);
    if (done)
        done(paths);
}
