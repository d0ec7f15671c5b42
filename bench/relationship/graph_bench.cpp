// The relationship screen's scene, each benchmark timing the screen's own work and its anchor on the same data in
// the same run, and main printing both in milliseconds with their "ratio" (the screen's time over the anchor's):
//   BM_RingBuild: the ring rebuilt around a user with 200 relatives (sorted, slotted, every item's picture drawn
//     once) beside the anchor, a bare QPainter drawing the same pictures (portrait discs with their rings and
//     name labels, the lines) into images of the same sizes.
//   BM_WalkFrame: one frame of the walk to a neighbour (the actions' values set, the layer tree painted into a 2x
//     picture of the screen) beside the anchor, a bare QPainter painting the same layer pictures at the same
//     places and opacities, frame for frame of the same walk.
// Runs offscreen on the stepped layer clock; the relatives come from a handed source, not a service. The printed
// times are the process's processor time: Qt's raster engine hands the filling and blending of large areas to its
// own pool of threads, so the painting thread's time alone would count little more than the hand-offs.
#include "Relationship/RelationshipViewController.h"
#include "clone_paths.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kRelatives = 200;

// The process's processor time, every painting thread's included: the machine is shared, so a part and its anchor
// are compared by the work they do rather than by the wall time they happened to get.
class CpuTimer {
public:
    CpuTimer() { m_start = now(); }
    double seconds() const { return now() - m_start; }

private:
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    double m_start;
};
const char16_t kHan[] = u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈";

QList<OLBuddyPtr> relatives(int count, int firstId)
{
    QList<OLBuddyPtr> list;
    for (int i = 0; i < count; ++i) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::number(firstId + i));
        b->setName(QString(QChar(kHan[i % 40])) + QChar(kHan[(i * 7 + 3) % 40]));
        b->setGender(i % 2);
        b->setRelationType(i % 25 == 0 ? OLBuddy::RelationTV : i % 7 == 0 ? OLBuddy::RelationWaiting : OLBuddy::RelationRelative);
        list.append(b);
    }
    return list;
}

struct Scene {
    UIWindow window;
    RelationshipViewController* screen = new RelationshipViewController;
    QList<OLBuddyPtr> mine = relatives(kRelatives, 50000);
    QList<OLBuddyPtr> theirs = relatives(8, 60000);

    Scene()
    {
        const QList<OLBuddyPtr> own = mine, other = theirs;
        screen->setRelativesSource([own, other](const QString&, bool self) -> std::optional<QList<OLBuddyPtr>> {
            return self ? own : other;
        });
        window.setRootViewController(new UINavigationController(screen));
        window.makeKeyAndVisible();
        window.layoutTreeIfNeeded();
    }
    void settle()
    {
        for (int i = 0; i < 1000 && screen->doingAnyAnimation(); ++i)
            UIClock::advance(16);
    }
    // The first member of the ring (a portrait that is not the centre).
    OLBuddyPtr neighbour() const
    {
        for (const OLBuddyPtr& b : mine)
            for (const auto& p : screen->portraitsOf(b->friendId()))
                if (p != screen->centerItem())
                    return b;
        return nullptr;
    }
};

Scene& scene()
{
    static Scene* s = [] {
        UIClock::setFake(true);
        return new Scene;
    }();
    return *s;
}

// The anchor's pictures: a disc with its ring and a label under it, and a line, drawn as the items draw theirs.
QImage bareDisc(const CGSize& size, const UIImage& portrait, const QColor& ring, const QString& name, const UIImage& label)
{
    const qreal scale = 1;
    QImage out(int(size.width() * scale), int((size.height() + 19) * scale), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    QPainterPath clip;
    clip.addEllipse(QRectF(1, 1, size.width() - 2, size.width() - 2));
    p.setClipPath(clip);
    portrait.drawInRect(&p, CGRect(0, 0, size.width(), size.width()));
    p.restore();
    p.setPen(QPen(ring, 2));
    p.drawEllipse(QRectF(1, 1, size.width() - 2, size.width() - 2));
    label.drawInRect(&p, CGRect((size.width() - 48) / 2, size.height() + 4, 48, 15));
    p.setPen(Qt::gray);
    p.drawText(QRectF((size.width() - 48) / 2, size.height() + 4, 48, 15), Qt::AlignCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, 44));
    return out;
}

void BM_RingBuild(benchmark::State& state)
{
    Scene& s = scene();
    s.screen->refreshStageWithBuddy(nullptr);
    s.settle();
    for (auto _ : state) {
        const CpuTimer t;
        s.screen->refreshStageWithBuddy(nullptr);
        olbench::record("ring", t.seconds());
        state.PauseTiming();
        s.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RingBuild)->Unit(benchmark::kMillisecond);

void BM_RingBuildAnchor(benchmark::State& state)
{
    Scene& s = scene();
    const UIImage portrait = UIImage::imageNamed(QStringLiteral("default_portrait_confirmed"));
    const UIImage label = UIImage::imageNamed(QStringLiteral("background_desc_confirmed"));
    // The same items as the ring: the centre, the two special entries, eight members, ten lines.
    QList<std::pair<CGSize, QString>> discs{{CGSize(64, 64), QStringLiteral("我")}};
    for (int i = 0; i < 10; ++i)
        discs.append({CGSize(44, 44), s.mine[i]->name()});
    for (auto _ : state) {
        const CpuTimer t;
        for (const auto& [size, name] : discs)
            benchmark::DoNotOptimize(bareDisc(size, portrait, QColor(255, 190, 121), name, label));
        for (int i = 0; i < 10; ++i) {
            QImage line(120, 120, QImage::Format_ARGB32_Premultiplied);
            line.fill(Qt::transparent);
            QPainter p(&line);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 190, 121), 2));
            p.drawLine(QPointF(2, 2), QPointF(118, 100));
            p.end();
            benchmark::DoNotOptimize(line);
        }
        olbench::record("ring_anchor", t.seconds());
    }
}
BENCHMARK(BM_RingBuildAnchor)->Unit(benchmark::kMillisecond);

// Every layer picture of the tree under ROOT with its place in ROOT's space and its opacity, in painting order.
struct Placed {
    QImage image;
    QPixmap pixmap;
    QRectF rect;
    qreal opacity;
};
void collectSublayers(const CATreeLayer* layer, const QPointF& origin, qreal opacity, QList<Placed>& out);
void collect(const CATreeLayer* layer, const QPointF& origin, qreal opacity, QList<Placed>& out)
{
    if (layer->isHidden())
        return;
    const QRectF frame = layer->frame().translated(origin);
    const qreal shown = opacity * layer->opacity();
    if (!layer->contentsImage().isNull())
        out.append({layer->contentsImage(), QPixmap(), frame, shown});
    else if (!layer->contents().isNull())
        out.append({QImage(), layer->contents(), frame, shown});
    collectSublayers(layer, frame.topLeft() - layer->bounds().topLeft(), shown, out);
}
void collectSublayers(const CATreeLayer* layer, const QPointF& origin, qreal opacity, QList<Placed>& out)
{
    std::vector<CATreeLayerPtr> subs = layer->sublayers();
    std::stable_sort(subs.begin(), subs.end(), [](const CATreeLayerPtr& a, const CATreeLayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (const CATreeLayerPtr& sub : subs)
        collect(sub.get(), origin, opacity, out);
}
// The pictures of a root layer's tree as its view paints them: the root's space is the view's, so its sublayers
// stand at their frames in it.
void collectTree(const CATreeLayer* root, QList<Placed>& out) { collectSublayers(root, QPointF(), 1, out); }

// Rebuilds the user's ring when another user is in the middle, then starts the walk to the first neighbour and
// plays it to the middle of its moving step.
void walkToTheMiddle(Scene& s)
{
    s.settle();
    if (!s.screen->centerItem()->isSelf()) {
        s.screen->refreshStageWithBuddy(nullptr);
        s.settle();
    }
    if (const OLBuddyPtr n = s.neighbour()) {
        s.screen->showItemsForUserID(n);
        UIClock::advance(600);
    }
}

QImage screenPicture()
{
    QImage target(int(UIScreen::mainScreen()->bounds().width() * 2), int(UIScreen::mainScreen()->bounds().height() * 2),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    return target;
}

void BM_WalkFrame(benchmark::State& state)
{
    Scene& s = scene();
    FRRender::setScale(2);
    walkToTheMiddle(s);
    QImage target = screenPicture();
    const CATreeLayerPtr root = CATreeLayer::layerOfView(s.screen->viewContainer());
    for (auto _ : state) {
        if (!s.screen->doingAnyAnimation()) {
            state.PauseTiming();
            walkToTheMiddle(s);
            state.ResumeTiming();
        }
        const CpuTimer t;
        UIClock::advance(16);
        target.fill(Qt::white);
        QPainter painter(&target);
        root->renderTree(&painter);
        painter.end();
        olbench::record("walk", t.seconds());
    }
    FRRender::setScale(0);
}
BENCHMARK(BM_WalkFrame)->Unit(benchmark::kMillisecond);

void BM_WalkFrameAnchor(benchmark::State& state)
{
    Scene& s = scene();
    FRRender::setScale(2);
    walkToTheMiddle(s);
    QList<Placed> placed;
    const CATreeLayerPtr root = CATreeLayer::layerOfView(s.screen->viewContainer());
    QImage target = screenPicture();
    for (auto _ : state) {
        // The frame the screen would paint next, its pictures and places taken untimed: the anchor paints the
        // same frames of the walk as BM_WalkFrame does.
        state.PauseTiming();
        if (!s.screen->doingAnyAnimation())
            walkToTheMiddle(s);
        UIClock::advance(16);
        placed.clear();
        collectTree(root.get(), placed);
        state.ResumeTiming();
        const CpuTimer t;
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const Placed& p : placed) {
            painter.setOpacity(p.opacity);
            if (!p.image.isNull())
                painter.drawImage(p.rect, p.image);
            else
                painter.drawPixmap(p.rect, p.pixmap, QRectF(p.pixmap.rect()));
        }
        painter.end();
        olbench::record("walk_anchor", t.seconds());
    }
    FRRender::setScale(0);
}
BENCHMARK(BM_WalkFrameAnchor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] { UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images"))); });
    const double ring = olbench::perRun("ring"), ringAnchor = olbench::perRun("ring_anchor");
    const double walk = olbench::perRun("walk"), walkAnchor = olbench::perRun("walk_anchor");
    if (ring > 0 && ringAnchor > 0)
        std::printf("BM_RingBuild %.3f ms, anchor bare QPainter %.3f ms, ratio %.2f\n", ring * 1e3, ringAnchor * 1e3, ring / ringAnchor);
    if (walk > 0 && walkAnchor > 0)
        std::printf("BM_WalkFrame %.3f ms, anchor bare QPainter %.3f ms, ratio %.2f\n", walk * 1e3, walkAnchor * 1e3, walk / walkAnchor);
    return 0;
}
