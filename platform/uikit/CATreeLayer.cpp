/*
 * Keeps trees of layers, paints them over views and finds the layer under a point. layerOfView
 * gives a view an overlay whose root layer starts the painting; each layer then places the
 * painter, draws its picture and passes the painter on to its sublayers. A change climbs to the
 * root to find the overlay and marks it through CATransaction, which updates it straight away or
 * when the outermost transaction ends. Transaction depth and waiting overlays are process-wide and
 * have no lock, so layers are to be changed on one thread.
 */
#include "CATreeLayer.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

// The transparent overlay that draws a root layer over its view and follows the view's size.
class CATreeLayerHostView : public UIView {
public:
    explicit CATreeLayerHostView(UIView* over) : UIView(over->bounds())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setUserInteractionEnabled(false);
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root = CATreeLayerPtr(CATreeLayer::layer());
        // This makes the layer a root: bounds() then follows the overlay, and hostView() finds it
        // from any layer below.
        root->m_host = this;
        over->addSubview(this);
    }
    void drawRect(const CGRect&) override
    {
        if (QPainter* p = UIGraphicsGetCurrentContext())
            root->renderTree(p);
    }
    CATreeLayerPtr root;
};

namespace {
int g_transactionDepth = 0;
// Overlays waiting for the outermost transaction to end. Guarded pointers let one that is
// destroyed meanwhile be skipped.
QList<QPointer<UIView>>& pendingHosts()
{
    static QList<QPointer<UIView>> hosts;
    return hosts;
}
const char* const kHostProperty = "ol.uikit.layerhost";
} // namespace

CATreeLayerPtr CATreeLayer::layerOfView(UIView* view)
{
    if (!view)
        return nullptr;
    // An unset property gives a null pointer, which the cast passes on, so the first call builds
    // the overlay and later ones return the same root.
    auto* host = view->property(kHostProperty).value<QObject*>();
    auto* h = dynamic_cast<CATreeLayerHostView*>(host);
    if (!h) {
        h = new CATreeLayerHostView(view);
        view->setProperty(kHostProperty, QVariant::fromValue<QObject*>(h));
    }
    return h->root;
}

CATreeLayer::~CATreeLayer() = default;

// Climbs to the top of the tree. The result is null while that top layer has no overlay, and
// changes to such a detached tree request no repaint.
UIView* CATreeLayer::hostView() const
{
    const CATreeLayer* l = this;
    while (CATreeLayer* up = l->superlayer())
        l = up;
    return l->m_host.data();
}

void CATreeLayer::changed()
{
    if (UIView* host = hostView())
        CATransaction::markChanged(host);
}

void CATreeLayer::setPosition(const CGPoint& p)
{
    m_position = p;
    changed();
}

void CATreeLayer::setAnchorPoint(const CGPoint& a)
{
    m_anchor = a;
    changed();
}

CGRect CATreeLayer::bounds() const
{
    // For a root, whatever setBounds stored is ignored and the origin is zero.
    if (m_host)
        return CGRect(CGPointZero, m_host->bounds().size());
    return m_bounds;
}

void CATreeLayer::setBounds(const CGRect& b)
{
    m_bounds = b;
    changed();
}

void CATreeLayer::setRotation(qreal radians)
{
    m_rotation = radians;
    changed();
}

void CATreeLayer::setOpacity(qreal o)
{
    m_opacity = o;
    changed();
}

void CATreeLayer::setHidden(bool h)
{
    m_hidden = h;
    changed();
}

void CATreeLayer::setContents(const QPixmap& picture)
{
    m_contents = picture;
    // render() prefers the image over the pixmap, so an old image left here would hide the new
    // picture.
    m_image = QImage();
    changed();
}

void CATreeLayer::setContents(const QImage& picture)
{
    m_image = picture;
    m_contents = QPixmap();
    changed();
}

void CATreeLayer::clearContents()
{
    m_image = QImage();
    m_contents = QPixmap();
    changed();
}

void CATreeLayer::setZPosition(qreal z)
{
    m_z = z;
    changed();
}

void CATreeLayer::addSublayer(const CATreeLayerPtr& layer)
{
    if (!layer || layer.get() == this)
        return;
    // A layer has one superlayer at a time; adding one that is already here moves it to the end of
    // the list, over its equals in z.
    layer->removeFromSuperlayer();
    // Weak, since the superlayer owns its sublayers: a strong pointer back would keep both alive
    // for good.
    layer->m_superlayer = weak_from_this();
    m_sublayers.push_back(layer);
    if (UIView* host = hostView()) {
        if (UIView* over = host->superview())
            over->bringSubviewToFront(host); // the overlay stays above the view's contents
        CATransaction::markChanged(host);
    }
}

void CATreeLayer::removeFromSuperlayer()
{
    CATreeLayerPtr up = m_superlayer.lock();
    if (!up)
        return;
    // Looked up before the link is cut; afterwards the climb would end at this layer and the
    // overlay would not be repainted.
    UIView* host = hostView();
    CATreeLayerPtr self = shared_from_this(); // kept until the list has let go
    auto& list = up->m_sublayers;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    m_superlayer.reset();
    if (host)
        CATransaction::markChanged(host);
}

void CATreeLayer::removeAllSublayers()
{
    // Each removal edits this very vector, so the last element is fetched afresh instead of
    // holding an iterator.
    while (!m_sublayers.empty())
        m_sublayers.back()->removeFromSuperlayer();
}

CGRect CATreeLayer::frame() const
{
    // At position (100, 50) with anchor (0.5, 0.5), bounds of 40 by 20 give a frame at (80, 40).
    const CGRect b = bounds();
    return CGRect(m_position.x() - m_anchor.x() * b.width(), m_position.y() - m_anchor.y() * b.height(), b.width(),
                  b.height());
}

CGPoint CATreeLayer::convertFromSuperlayer(const CGPoint& point) const
{
    if (m_host)
        return point; // a root layer's space is its view's
    const CGRect b = bounds();
    // Builds the same transform as render() and inverts it, so the two must change together or
    // hits will miss what is drawn. At position (100, 50) with a centred anchor, 40 by 20 bounds
    // and no rotation, the point (85, 45) becomes (5, 5).
    QTransform t;
    t.translate(m_position.x(), m_position.y());
    if (m_rotation != 0)
        t.rotateRadians(m_rotation);
    t.translate(-m_anchor.x() * b.width() - b.x(), -m_anchor.y() * b.height() - b.y());
    return t.inverted().map(point);
}

CGPoint CATreeLayer::convertFromAncestor(const CGPoint& point, const CATreeLayer* ancestor) const
{
    // Recurses upwards first, then converts on the way back down, one layer at a time. An ancestor
    // that is not above this layer acts like null: the climb ends at the root.
    const CATreeLayer* up = superlayer();
    const CGPoint inSuper = (!up || up == ancestor) ? point : up->convertFromAncestor(point, ancestor);
    return convertFromSuperlayer(inSuper);
}

CATreeLayer* CATreeLayer::hitTest(const CGPoint& point)
{
    if (m_hidden)
        return nullptr;
    const CGPoint local = convertFromSuperlayer(point);
    // Sublayers are tried even when the point lies outside this layer's bounds, because drawing
    // does not clip them either.
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it)
        if (CATreeLayer* hit = (*it)->hitTest(local))
            return hit;
    const CGRect b = bounds();
    // A layer of zero size is never hit itself, but can still serve as a group for its sublayers.
    return (b.width() > 0 && b.height() > 0 && CGRectContainsPoint(b, local)) ? this : nullptr;
}

namespace {
bool finiteValue(qreal v) { return std::isfinite(v); }

// RECT with its edges moved to the nearest whole device pixels, when TO_DEVICE neither rotates nor shears: a
// picture then covers whole pixels, and two layers that meet at an edge share no half-covered pixel where what lies
// under them would show through as a line. Edges on the same place round the same way whatever sums led to them.
QRectF pixelAligned(const QTransform& toDevice, const QRectF& rect)
{
    if (toDevice.type() > QTransform::TxScale)
        return rect;
    // Rounding to 1/1024 first absorbs small sum errors: 10.4999999 and 10.5 both become 11, where
    // the plain floor would give 10 and 11 and open a gap.
    const auto snap = [](qreal v) { return std::floor(std::round(v * 1024) / 1024 + 0.5); };
    const QRectF device = toDevice.mapRect(rect);
    const QRectF aligned(QPointF(snap(device.left()), snap(device.top())), QPointF(snap(device.right()), snap(device.bottom())));
    // A thin rectangle can collapse, as edges 3.1 and 3.4 both snap to 3; it is then drawn
    // unaligned instead of vanishing.
    if (aligned.isEmpty())
        return rect;
    // Back to the painter's coordinates, as the painter will apply the transform again.
    return toDevice.inverted().mapRect(aligned);
}
} // namespace

void CATreeLayer::render(QPainter* painter) const
{
    if (m_hidden || m_opacity <= 0)
        return;
    const CGRect b = bounds();
    // Nothing undefined reaches the painter: a layer whose geometry is not finite is not drawn.
    if (!finiteValue(m_position.x()) || !finiteValue(m_position.y()) || !finiteValue(m_anchor.x()) || !finiteValue(m_anchor.y())
        || !finiteValue(b.width()) || !finiteValue(b.height()) || !finiteValue(m_rotation) || !finiteValue(m_opacity))
        return;
    painter->save();
    // The painter already carries the superlayers' product: 0.5 inside 0.5 draws at 0.25. The cap
    // keeps an opacity above 1 from undoing a superlayer's fade.
    painter->setOpacity(painter->opacity() * std::min<qreal>(m_opacity, 1));
    painter->translate(m_position);
    if (m_rotation != 0)
        painter->rotate(m_rotation * 180.0 / M_PI);
    // Coming after the rotation, this shift puts the anchor on the pivot, so the layer turns about
    // its anchor and not its corner.
    painter->translate(-m_anchor.x() * b.width() - b.x(), -m_anchor.y() * b.height() - b.y());
    if (b.width() > 0 && b.height() > 0 && (!m_image.isNull() || !m_contents.isNull())) {
        const QRectF target = pixelAligned(painter->deviceTransform(), b);
        if (!m_image.isNull())
            painter->drawImage(target, m_image, m_image.rect());
        else
            painter->drawPixmap(target, m_contents, m_contents.rect());
    }
    // Sublayers come after the picture, so even one with a negative z lies over its superlayer's
    // picture.
    renderSublayers(painter);
    painter->restore();
}

void CATreeLayer::renderSublayers(QPainter* painter) const
{
    // By z position, then in insertion order.
    std::vector<const CATreeLayer*> order;
    order.reserve(m_sublayers.size());
    for (const CATreeLayerPtr& s : m_sublayers)
        order.push_back(s.get());
    // Sorts a separate list, as hitTest depends on the order of m_sublayers. Stability keeps
    // equals in insertion order: z values 1, 0, 1 paint second, first, third.
    std::stable_sort(order.begin(), order.end(), [](const CATreeLayer* a, const CATreeLayer* b) { return a->m_z < b->m_z; });
    for (const CATreeLayer* s : order)
        s->render(painter);
}

void CATreeLayer::renderTree(QPainter* painter) const
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    renderSublayers(painter);
}

CATransaction::CATransaction() { ++g_transactionDepth; }

CATransaction::~CATransaction()
{
    if (--g_transactionDepth > 0)
        return;
    // Taken and cleared before the updates, so the loop doesn't walk a list that a new change
    // could alter.
    const auto hosts = pendingHosts();
    pendingHosts().clear();
    for (const QPointer<UIView>& h : hosts)
        if (h)
            h->update();
}

bool CATransaction::isOpen() { return g_transactionDepth > 0; }

void CATransaction::setDisableActions(bool) {}

bool CATransaction::disableActions() { return true; }

// Inside a transaction an overlay is listed once, so many changes to its tree end in a single
// update().
void CATransaction::markChanged(UIView* host)
{
    if (g_transactionDepth == 0)
        host->update();
    else if (!pendingHosts().contains(host))
        pendingHosts().append(QPointer<UIView>(host));
}
