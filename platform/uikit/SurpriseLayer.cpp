/*
 * Keeps a tree of layers and repaints the view that shows it. A setter stores its value and calls
 * changed(), which climbs to the root, the one layer with a host view, and passes that view to
 * SurpriseTransaction: it is updated at once, or queued until the outermost transaction closes.
 * Painting runs the other way, from the overlay's drawRect through renderTree down the sublayers.
 * A parent holds its sublayers by shared pointer and a sublayer its parent weakly, so a detached
 * layer has no host and its changes repaint nothing.
 */
#include "SurpriseLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// The transparent overlay that draws a root layer over its view and follows the view's size.
class SurpriseLayerHostView : public UIView {
public:
    explicit SurpriseLayerHostView(UIView* over) : UIView(over->bounds())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setUserInteractionEnabled(false);
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root = SurpriseLayerPtr(SurpriseLayer::layer());
        // Marks this layer as a root: hostView() ends its climb here and bounds() follows the
        // view.
        root->m_host = this;
        over->addSubview(this);
    }
    void drawRect(const CGRect&) override
    {
        if (QPainter* p = UIGraphicsGetCurrentContext())
            root->renderTree(p);
    }
    SurpriseLayerPtr root;
};

namespace {
int g_transactionDepth = 0;
QList<QPointer<UIView>>& pendingHosts()
{
    // A view may be deleted while a transaction is open; its QPointer then reads null and is
    // skipped at the end.
    static QList<QPointer<UIView>> hosts;
    return hosts;
}
const char* const kHostProperty = "ol.surprise.layerhost";
} // namespace

SurpriseLayerPtr SurpriseLayer::layerOfView(UIView* view)
{
    if (!view)
        return nullptr;
    auto* host = view->property(kHostProperty).value<QObject*>();
    auto* h = dynamic_cast<SurpriseLayerHostView*>(host);
    if (!h) {
        h = new SurpriseLayerHostView(view);
        view->setProperty(kHostProperty, QVariant::fromValue<QObject*>(h));
    }
    return h->root;
}

SurpriseLayer::~SurpriseLayer() = default;

UIView* SurpriseLayer::hostView() const
{
    const SurpriseLayer* l = this;
    while (SurpriseLayer* up = l->superlayer())
        l = up;
    return l->m_host.data();
}

void SurpriseLayer::changed()
{
    if (UIView* host = hostView())
        SurpriseTransaction::markChanged(host);
}

void SurpriseLayer::setPosition(const CGPoint& p)
{
    m_position = p;
    changed();
}

void SurpriseLayer::setAnchorPoint(const CGPoint& a)
{
    m_anchor = a;
    changed();
}

CGRect SurpriseLayer::bounds() const
{
    // While the host lives, its size wins over anything stored by setBounds().
    if (m_host)
        return CGRect(CGPointZero, m_host->bounds().size());
    return m_bounds;
}

void SurpriseLayer::setBounds(const CGRect& b)
{
    m_bounds = b;
    changed();
}

void SurpriseLayer::setRotation(qreal radians)
{
    m_rotation = radians;
    changed();
}

void SurpriseLayer::setOpacity(qreal o)
{
    m_opacity = o;
    changed();
}

void SurpriseLayer::setHidden(bool h)
{
    m_hidden = h;
    changed();
}

void SurpriseLayer::setContents(const QPixmap& picture)
{
    m_contents = picture;
    changed();
}

void SurpriseLayer::addSublayer(const SurpriseLayerPtr& layer)
{
    if (!layer || layer.get() == this)
        return;
    // Detaching first keeps a layer in one list at a time. Adding it again to the same parent
    // moves it to the end, so it is drawn on top.
    layer->removeFromSuperlayer();
    layer->m_superlayer = weak_from_this();
    m_sublayers.push_back(layer);
    if (UIView* host = hostView()) {
        if (UIView* over = host->superview())
            over->bringSubviewToFront(host); // the overlay stays above the view's contents
        SurpriseTransaction::markChanged(host);
    }
}

void SurpriseLayer::removeFromSuperlayer()
{
    SurpriseLayerPtr up = m_superlayer.lock();
    if (!up)
        return;
    // Looked up before the link to the parent is cut; afterwards the climb would stop at this
    // layer and find no host.
    UIView* host = hostView();
    SurpriseLayerPtr self = shared_from_this(); // kept until the list has let go
    auto& list = up->m_sublayers;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    m_superlayer.reset();
    if (host)
        SurpriseTransaction::markChanged(host);
}

CGRect SurpriseLayer::frame() const
{
    // Position (100, 50), anchor (0.5, 0.5) and bounds of 40 by 20 give an origin of (80, 40).
    const CGRect b = bounds();
    return CGRect(m_position.x() - m_anchor.x() * b.width(), m_position.y() - m_anchor.y() * b.height(), b.width(),
                  b.height());
}

namespace {
bool finiteValue(qreal v) { return std::isfinite(v); }
} // namespace

void SurpriseLayer::render(QPainter* painter) const
{
    if (m_hidden || m_opacity <= 0)
        return;
    const CGRect b = bounds();
    // Nothing undefined reaches the painter: a layer whose geometry is not finite is not drawn.
    if (!finiteValue(m_position.x()) || !finiteValue(m_position.y()) || !finiteValue(m_anchor.x()) || !finiteValue(m_anchor.y())
        || !finiteValue(b.width()) || !finiteValue(b.height()) || !finiteValue(m_rotation) || !finiteValue(m_opacity))
        return;
    painter->save();
    // Opacity multiplies down the tree: a layer at 0.5 inside another at 0.5 is painted at 0.25.
    painter->setOpacity(painter->opacity() * std::min<qreal>(m_opacity, 1));
    painter->translate(m_position);
    if (m_rotation != 0)
        painter->rotate(m_rotation * 180.0 / M_PI);
    // Comes after the rotation, so the layer turns about its anchor, which lands on the position.
    // Sublayers are then placed in this layer's bounds space.
    painter->translate(-m_anchor.x() * b.width() - b.x(), -m_anchor.y() * b.height() - b.y());
    // Empty bounds leave out only the picture; the sublayers are still drawn.
    if (!m_contents.isNull() && b.width() > 0 && b.height() > 0)
        painter->drawPixmap(CGRect(b.x(), b.y(), b.width(), b.height()), m_contents, m_contents.rect());
    for (const SurpriseLayerPtr& s : m_sublayers)
        s->render(painter);
    painter->restore();
}

void SurpriseLayer::renderTree(QPainter* painter) const
{
    // The root's own position, rotation, opacity and contents are not applied; only its sublayers
    // are drawn.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const SurpriseLayerPtr& s : m_sublayers)
        s->render(painter);
}

SurpriseTransaction::SurpriseTransaction() { ++g_transactionDepth; }

SurpriseTransaction::~SurpriseTransaction()
{
    if (--g_transactionDepth > 0)
        return;
    // Taken over and emptied before the updates, so the loop does not run over the shared list.
    const auto hosts = pendingHosts();
    pendingHosts().clear();
    for (const QPointer<UIView>& h : hosts)
        if (h)
            h->update();
}

bool SurpriseTransaction::isOpen() { return g_transactionDepth > 0; }

// Inside a transaction a host is queued once, however many of its layers change.
void SurpriseTransaction::markChanged(UIView* host)
{
    if (g_transactionDepth == 0)
        host->update();
    else if (!pendingHosts().contains(host))
        pendingHosts().append(QPointer<UIView>(host));
}
