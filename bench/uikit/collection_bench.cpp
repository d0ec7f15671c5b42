// Scrolling a grid of 10,000 portraits: the frame time of UICollectionView (a scroll step and a repaint) beside
// the anchor QListView in icon mode showing the same pictures at the same size in a window of the same size.
// Runs offscreen.
#include "uikit/UIKit.h"
#include "support/offscreen_main.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

namespace {

// With a row pitch of 105 (kSide + kGap) and a step of 37, which share no factor, successive
// frames cut the rows at different heights: three steps reach 111, 6 pixels into the second row.
constexpr int kItems = 10000;
constexpr int kSide = 100;
constexpr int kGap = 5;
constexpr int kWidth = 320, kHeight = 480;
constexpr int kStep = 37;

// Sixteen portraits, drawn once: a head and shoulders on a tinted square.
const QList<QPixmap>& portraits()
{
    // Built on the first call, which comes from inside a benchmark: a QPixmap needs the
    // application object that runOffscreen creates.
    static const QList<QPixmap> list = [] {
        QList<QPixmap> out;
        const QColor bg[] = {"#DCEBFA", "#DDF1E4", "#FFE3C6", "#FFF4E8"};
        const QColor shirt[] = {"#4A7FC1", "#3F8F5F", "#C2504A", "#7A5BAE"};
        for (int i = 0; i < 16; ++i) {
            QPixmap pm(kSide, kSide);
            pm.fill(bg[i % 4]);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Background by i % 4 and shirt by i / 4 give sixteen distinct pairs: i = 6 takes
            // bg[2] and shirt[1].
            p.setBrush(shirt[i / 4]);
            // The ellipse reaches down to y = 130, so the pixmap's edge at 100 cuts it off into
            // shoulders.
            p.drawEllipse(QRectF(15, 70, 70, 60));
            p.setBrush(QColor("#F2C9A5"));
            p.drawEllipse(QRectF(30, 20, 40, 46));
            out.append(pm);
        }
        return out;
    }();
    return list;
}

class PortraitCell : public UICollectionViewCell {
public:
    PortraitCell() : image(new UIImageView) { contentView()->addSubview(image); }
    void layoutSubviews() override
    {
        UICollectionViewCell::layoutSubviews();
        image->setFrame(CGRect(0, 0, frame().width(), frame().height()));
    }
    UIImageView* image;
};

class Portraits : public UICollectionViewDataSource {
public:
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override { return kItems; }
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* cv, const NSIndexPath& ip) override
    {
        // The unchecked cast holds only while "portrait" is registered for PortraitCell.
        auto* cell = static_cast<PortraitCell*>(cv->dequeueReusableCellWithReuseIdentifier("portrait", ip));
        // The picture is set on every call, because a reused cell may still show an earlier
        // item's; item 37 gets portrait 5.
        cell->image->setImage(UIImage(portraits()[int(ip.item() % 16)]));
        return cell;
    }
};

void BM_CollectionViewScrollFrame(benchmark::State& state)
{
    // Declared before the window, so it is destroyed after it.
    Portraits source;
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    UICollectionViewFlowLayout layout;
    layout.itemSize = CGSize(kSide, kSide);
    layout.minimumInteritemSpacing = kGap;
    layout.minimumLineSpacing = kGap;
    auto* cv = new UICollectionView(CGRect(0, 0, kWidth, kHeight), layout);
    cv->registerClassForCellWithReuseIdentifier<PortraitCell>("portrait");
    cv->setDataSource(&source);
    window.addSubview(cv);
    window.makeKeyAndVisible();
    cv->reloadData();
    CGFloat y = 0;
    for (auto _ : state) {
        y += kStep;
        // Past the end the scroll starts again from the top, so the loop can run for however many
        // iterations the library picks.
        if (y > cv->maximumContentOffset().y())
            y = 0;
        cv->setContentOffset(CGPoint(0, y));
        window.repaint();
    }
    // Counted after the timed loop: a figure far below kItems shows that cells are being reused.
    state.counters["cell_widgets"] = double(cv->findChildren<UICollectionViewCell*>().size());
}
BENCHMARK(BM_CollectionViewScrollFrame)->Unit(benchmark::kMicrosecond);

// The anchor: Qt's own item view, icon mode, the same pictures, item size and window.
void BM_QListViewIconModeScrollFrame(benchmark::State& state)
{
    QStandardItemModel model;
    for (int i = 0; i < kItems; ++i)
        model.appendRow(new QStandardItem(QIcon(portraits()[i % 16]), QString()));
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(kSide, kSide));
    view.setGridSize(QSize(kSide + kGap, kSide + kGap));
    // Per-pixel mode makes the bar's value a pixel offset, so kStep moves this view as far as the
    // collection view.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.show();
    // Lets the view lay out its items first; until then the bar may have no range, and each step
    // would wrap to 0.
    QCoreApplication::processEvents();
    QScrollBar* bar = view.verticalScrollBar();
    int y = 0;
    for (auto _ : state) {
        y += kStep;
        if (y > bar->maximum())
            y = 0;
        bar->setValue(y);
        view.repaint();
    }
}
BENCHMARK(BM_QListViewIconModeScrollFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Passed as the prepare step, so it runs after the QApplication exists and before a benchmark
    // starts.
    olbench::runOffscreen(argc, argv, [] { UIView::setAnimationsCompleteImmediately(true); });
    return 0;
}
