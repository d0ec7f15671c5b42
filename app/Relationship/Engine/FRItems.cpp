/*
 * Draws the graph's visible items and looks after the layers they own. Setters for ring, text,
 * colour and line ends only store a value; redrawItem then renders everything through
 * FRRender::picture and hands the image to the layer, so values go in first and the redraw comes
 * last. Setting the portrait picture or changing the axis level redraws by itself. Pictures are
 * loaded through a cache by name, and vector pictures drawn by drawPicture come from a second
 * cache of rendered pixels; these caches and the scale are shared by all items.
 */
#include "FRItems.h"

#include "RelationshipStyle.h"

#include "uikit/UIScreen.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Zero or less means no override: FRRender::scale() then asks the main screen on every call.
qreal g_scale = 0;

// The label's and the axis's text: the system font at SIZE points, cut at the tail.
QFont textFont(qreal size)
{
    QFont f;
    // The images painted on carry a device pixel ratio, so one font pixel is one point here
    // whatever the scale. The cast drops a fraction: 10.5 becomes 10.
    f.setPixelSize(int(size));
    return f;
}

// TEXT measured within BOUND (a missing text measures as zero), cut at the tail when wider.
QSizeF measure(const QString& text, const QFont& font, const CGSize& bound, QString* drawn)
{
    if (text.isEmpty()) {
        *drawn = QString();
        return QSizeF();
    }
    const QFontMetricsF m(font);
    *drawn = m.elidedText(text, Qt::ElideRight, bound.width());
    const QRectF r = m.boundingRect(CGRect(CGPointZero, bound), Qt::AlignLeft | Qt::TextSingleLine, *drawn);
    // Clamped to the bound so that the centring offsets in drawLabel cannot turn negative and push
    // the text out at the left or top.
    return QSizeF(std::min(r.width(), bound.width()), std::min(r.height(), bound.height()));
}

// IMAGE drawn into RECT. A drawing (SVG) is rendered from its vectors once for each size and scale it is drawn at
// and kept, since a ring draws the same placeholder and label pictures for every item it builds; the pixels are
// those the vectors give there. Main thread only.
void drawPicture(QPainter& p, const UIImage& image, const CGRect& rect)
{
    if (!image.isVector() || rect.isEmpty()) {
        image.drawInRect(&p, rect);
        return;
    }
    const qreal s = FRRender::scale();
    static QHash<QString, QImage> rendered;
    // The position of RECT is left out, so one picture drawn at several places shares an entry,
    // while a new size, scale or pixmap gets its own. A portrait 44 points wide asks for 42 x 42,
    // which at scale 2 is an image of 84 x 84 pixels.
    const QString key = QStringLiteral("%1:%2x%3@%4").arg(image.pixmap().cacheKey()).arg(rect.width()).arg(rect.height()).arg(s);
    auto it = rendered.constFind(key);
    if (it == rendered.constEnd()) {
        // Emptied before the insert, not after, so the picture just rendered survives and the
        // iterator taken from the insert stays valid.
        if (rendered.size() >= 64) // pictures of screens long gone
            rendered.clear();
        QImage picture(std::max(1, int(std::ceil(rect.width() * s))), std::max(1, int(std::ceil(rect.height() * s))),
                       QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(s);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        image.drawInRect(&q, CGRect(CGPointZero, rect.size()));
        // Painting must end before the hash takes its copy, because QImage copies share their
        // pixels.
        q.end();
        it = rendered.insert(key, picture);
    }
    // Placed as it was rendered, pixel for pixel: an antialiased painter would draw it as a textured shape, far
    // more slowly, for the same pixels.
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(rect.topLeft(), *it);
    // The caller's hint is put back because the same painter goes on, for example to the text in
    // drawLabel.
    p.setRenderHint(QPainter::Antialiasing, antialiased);
}

// A label picture: BACKGROUND stretched over BOUND, then TEXT measured within it, cut at the tail and centred
// across (and, when CENTRE_DOWN, down; else at the top).
void drawLabel(QPainter& p, const UIImage& background, const CGSize& bound, const QString& text, const QFont& font,
               const QColor& colour, bool centreDown)
{
    if (!background.isNull())
        drawPicture(p, background, CGRect(CGPointZero, bound));
    QString drawn;
    const QSizeF m = measure(text, font, bound, &drawn);
    p.setFont(font);
    p.setPen(colour);
    // Text 9 points high in a square of 12 starts at 1.5 when centred down, and at 0 otherwise.
    const CGFloat y = centreDown ? (bound.height() - m.height()) / 2 : 0;
    p.drawText(CGRect((bound.width() - m.width()) / 2, y, m.width(), m.height()), Qt::AlignLeft | Qt::TextSingleLine,
               drawn);
}

// The named pictures the items draw, loaded once per name and screen scale (a ring draws the same few label and badge
// pictures for every item it builds; loading one reads and renders its drawing). Main thread only.
UIImage named(const QString& name)
{
    if (name.isEmpty())
        return UIImage();
    static QHash<QString, UIImage> loaded;
    // The screen's scale is in the key so that a picture loaded for one scale is not reused after
    // the screen's scale changes. An override through FRRender::setScale does not touch this key.
    const QString key = name + QLatin1Char('@') + QString::number(UIScreen::mainScreen()->scale());
    if (const auto it = loaded.constFind(key); it != loaded.constEnd())
        return it.value();
    const UIImage image = UIImage::imageNamed(name);
    if (!image.isNull()) // a picture not found now may be found once its folder is added
        loaded.insert(key, image);
    return image;
}
} // namespace

qreal FRRender::scale() { return g_scale > 0 ? g_scale : UIScreen::mainScreen()->scale(); }

void FRRender::setScale(qreal s) { g_scale = s; }

QImage FRRender::picture(const CGSize& size, const std::function<void(QPainter&)>& draw)
{
    const qreal s = scale();
    // Rounded up so that a fractional size loses no edge: 15 points at scale 1.5 need 23 pixels.
    // At least one pixel each way keeps the image valid for a painter when the size is empty.
    QImage image(std::max(1, int(std::ceil(size.width() * s))), std::max(1, int(std::ceil(size.height() * s))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(p);
    return image;
}

// ---- portrait

FRPortrait::FRPortrait(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : FRItemBase(std::move(parentLayer), defaultSize), m_descLayer(CATreeLayer::layer())
{
    // Lines use depth 2, portraits 3, the axis 4 and the mask 5, so portraits cover lines and the
    // mask covers them all.
    setDepth(3);
    m_descLayer->setBounds(CGRect(0, 0, kDescWidth, kDescHeight));
    layer()->addSublayer(m_descLayer);
    adjustDescLayerPos();
}

// The label layer is shared through descLayer(), so it is emptied and detached here even if
// someone still holds it.
FRPortrait::~FRPortrait()
{
    m_descLayer->clearContents();
    m_descLayer->removeFromSuperlayer();
}

void FRPortrait::adjustDescLayerPos()
{
    const CGSize s = size();
    // The offset is the gap of 4 plus half the label's height of 15, since the position is the
    // label's middle. For an item 44 points high the label spans 48 to 63 below it, or -19 to -4
    // above it.
    m_descLayer->setPosition(CGPoint(s.width() / 2, m_descOnBottom ? s.height() + 11.5 : -11.5));
}

void FRPortrait::setAlpha(qreal alpha)
{
    FRItemBase::setAlpha(alpha);
    m_descLayer->setOpacity(alpha);
}

void FRPortrait::setCenter(const CGPoint& center)
{
    FRItemBase::setCenter(center);
    adjustDescLayerPos();
}

void FRPortrait::setSize(const CGSize& size)
{
    // The base goes first because adjustDescLayerPos reads size(). The label's own bounds stay
    // fixed, so it moves with the edge but does not stretch with the portrait.
    FRItemBase::setSize(size);
    m_descLayer->setBounds(CGRect(0, 0, kDescWidth, kDescHeight));
    adjustDescLayerPos();
}

void FRPortrait::setDescOnBottom(bool bottom)
{
    if (bottom == m_descOnBottom)
        return;
    m_descOnBottom = bottom;
    adjustDescLayerPos();
}

void FRPortrait::showDesc(bool show)
{
    m_descShow = show;
    CATransaction t;
    // Without this the layer would animate the change; the label is meant to switch at once.
    CATransaction::setDisableActions(true);
    m_descLayer->setHidden(!show);
}

void FRPortrait::setPortraitImg(const UIImage& image)
{
    m_portraitImg = image;
    redrawItem();
}

void FRPortrait::redrawItem()
{
    const CGFloat w = defaultSize().width(); // the circle follows the width alone
    layer()->setContents(FRRender::picture(defaultSize(), [&](QPainter& p) {
        // The round clip is for the picture only. It has to be undone before the ring, whose outer
        // part lies outside the clip and would be cut off.
        p.save();
        QPainterPath clip;
        clip.addEllipse(CGRect(1, 1, w - 2, w - 2));
        p.setClipPath(clip);
        if (!m_portraitImg.isNull())
            drawPicture(p, m_portraitImg, CGRect(1, 1, w - 2, w - 2));
        p.restore();
        if (m_ringWidth > 0) {
            const qreal r = m_ringWidth;
            p.setPen(QPen(m_ringColor, r));
            p.setBrush(Qt::NoBrush);
            // A pen straddles its path, so the circle is inset by half the ring's width to keep
            // the whole stroke in the image. With w 44 and a ring of 2 the path runs from 1 to 43
            // and the ink from 0 to 44.
            p.drawEllipse(CGRect(r / 2, r / 2, w - r, w - r));
        }
    }));
    drawDesc();
}

QString FRPortrait::drawnDesc() const
{
    QString drawn;
    // Uses the same font and bound as drawDesc, so the answer matches the label; a change to one
    // must be made in the other.
    measure(m_desc, textFont(RelationshipStyle::kDescFontSize), CGSize(kDescWidth, kDescHeight), &drawn);
    return drawn;
}

void FRPortrait::drawDesc()
{
    const UIImage background = named(m_descImageName);
    m_descLayer->setHidden(!m_descShow);
    const CGSize bound(kDescWidth, kDescHeight);
    m_descLayer->setContents(FRRender::picture(bound, [&](QPainter& p) {
        drawLabel(p, background, bound, m_desc, textFont(RelationshipStyle::kDescFontSize), RelationshipStyle::descText(),
                  false);
    }));
}

// ---- special entries

const QStringList& FRSpecialItem::itemIDs()
{
    static const QStringList ids{QStringLiteral("fr_id_family_group"), QStringLiteral("fr_id_discovery")};
    return ids;
}

const QStringList& FRSpecialItem::itemDescs()
{
    // Paired with itemIDs() by position, so both lists must keep the same order and length.
    static const QStringList descs{QStringLiteral("亲友团"), QStringLiteral("添加亲友")};
    return descs;
}

FRSpecialItem::FRSpecialItem(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : FRPortrait(std::move(parentLayer), defaultSize), m_badge(CATreeLayer::layer())
{
    const UIImage badge = named(QStringLiteral("message_unread"));
    if (!badge.isNull())
        m_badge->setContents(badge.pixmap());
    const CGSize s = badge.size();
    m_badge->setBounds(CGRect(0, 0, std::round(s.width()), std::round(s.height())));
    m_badge->setPosition(CGPoint(size().width(), 0));
    m_badge->setHidden(true);
    layer()->addSublayer(m_badge);
}

FRSpecialItem::~FRSpecialItem()
{
    m_badge->clearContents();
    m_badge->removeFromSuperlayer();
}

void FRSpecialItem::setSize(const CGSize& size)
{
    FRPortrait::setSize(size);
    // The badge's middle sits 2 points in from the top right corner: (42, 2) for a width of 44.
    m_badge->setPosition(CGPoint(size.width() - 2, 2));
}

void FRSpecialItem::setShowBadge(bool show)
{
    m_showBadge = show;
    m_badge->setHidden(!show);
}

void FRSpecialItem::redrawItem()
{
    if (const auto* data = frExactUserData<FRUserData_Portrait>(userData())) {
        // An unknown id gives -1, which the range check below rejects. "fr_id_discovery" gives 1
        // and so takes the second text.
        const qsizetype at = itemIDs().indexOf(data->userID);
        if (at >= 0 && at < itemDescs().size())
            setDesc(itemDescs().at(at));
    }
    // Comes after setDesc, which only stores the text; this call draws it.
    FRPortrait::redrawItem();
}

// ---- line

FRLine::FRLine(CATreeLayerPtr parentLayer, const CGSize& defaultSize) : FRItemBase(std::move(parentLayer), defaultSize)
{
    setDepth(2);
}

CGPoint FRLine::toLineSpace(const CGPoint& p) const
{
    const CATreeLayer* up = layer()->superlayer();
    if (up && up == parentLayer().get())
        return layer()->convertFromSuperlayer(p);
    if (up)
        return layer()->convertFromAncestor(p, parentLayer().get());
    return layer()->convertFromSuperlayer(p); // not placed yet: the parent's space is taken as its superlayer's
}

void FRLine::redrawItem()
{
    // The conversion uses the layer's present place and size, so the line must be placed before it
    // is redrawn, and moving an end later needs another redraw. With the layer centred at (100,
    // 100) and 20 x 60 in size, (100, 80) becomes (10, 10).
    const CGPoint a = toLineSpace(m_start);
    const CGPoint b = toLineSpace(m_end);
    layer()->setContents(FRRender::picture(defaultSize(), [&](QPainter& p) {
        QPen pen(m_color, qreal(m_width));
        // Qt's default square cap adds half the pen width to both ends of a dash, which at width 2
        // would close the gaps of 2 points.
        pen.setCapStyle(Qt::FlatCap);
        // Width 0 is excluded because the pattern divides by it. At width 2 the pattern is 5 and
        // 1.
        if (!m_solid && m_width > 0) {
            // Qt measures dashes in pen widths: 10 points drawn, 2 left out, from phase 0.
            pen.setDashPattern({10.0 / m_width, 2.0 / m_width});
            pen.setDashOffset(0);
        }
        p.setPen(pen);
        p.drawLine(a, b);
    }));
}

// ---- level axis

FRAxis::FRAxis(CATreeLayerPtr parentLayer, const CGSize& defaultSize) : FRItemBase(std::move(parentLayer), defaultSize)
{
    setDepth(4);
    const UIImage background = named(QStringLiteral("background_axis"));
    if (!background.isNull())
        layer()->setContents(background.pixmap());
    // The layers must exist first: updateLeveLayers returns without drawing while there are fewer
    // than seven.
    createLevelLayers();
    updateLeveLayers();
}

void FRAxis::createLevelLayers()
{
    // The order of adding below fixes the indexes that updateLeveLayers and levelHitTestWithPoint
    // rely on.
    layer()->removeAllSublayers();
    const CGFloat w = defaultSize().width(), h = defaultSize().height();
    CATreeLayerPtr bar = CATreeLayer::layer();
    // One pixel is enough, since it stretches to the bar's bounds; a new level only has to change
    // those bounds.
    QImage barColour(1, 1, QImage::Format_ARGB32_Premultiplied);
    barColour.fill(RelationshipStyle::axisBar());
    bar->setContents(barColour);
    layer()->addSublayer(bar);
    CATreeLayerPtr home = CATreeLayer::layer();
    home->setBounds(CGRect(0, 0, 4 * h, 4 * h));
    home->setPosition(CGPoint(0, h / 2));
    const UIImage homePicture = named(QStringLiteral("level_home"));
    if (!homePicture.isNull())
        home->setContents(homePicture.pixmap());
    layer()->addSublayer(home);
    for (int i = 2; i <= 6; ++i) {
        CATreeLayerPtr node = CATreeLayer::layer();
        node->setBounds(CGRect(0, 0, 2 * h, 2 * h));
        node->setPosition(CGPoint((i - 1) * w / 5, h / 2));
        layer()->addSublayer(node);
    }
}

unsigned FRAxis::nodeNumber(int node) const
{
    if (m_level <= 5)
        return unsigned(node);
    // Past level 5 the row keeps 2 and 3 and lets the last three nodes follow the level: at level
    // 9 they show 8, 9 and 10.
    return node <= 3 ? unsigned(node) : m_level + unsigned(node) - 5;
}

// Node n lies n - 1 steps from home, so level 2 has reached nodes 2 and 3.
bool FRAxis::nodeReached(int node) const { return m_level > 5 || unsigned(node) <= m_level + 1; }

void FRAxis::updateLeveLayers()
{
    const auto& subs = layer()->sublayers();
    if (subs.size() < 7)
        return;
    const CGFloat w = defaultSize().width(), h = defaultSize().height();
    // Past level 5 the width is cut into six slots instead of five, which leaves one free for the
    // gap in the numbers.
    const CGFloat step = m_level <= 5 ? w / 5 : w / 6;
    const CGFloat barWidth = m_level <= 5 ? step * m_level : w;
    subs[0]->setBounds(CGRect(0, 0, barWidth, h));
    // The position is the bar's middle, so half the width keeps its left end at home.
    subs[0]->setPosition(CGPoint(barWidth / 2, h / 2));
    const UIImage reached = named(QStringLiteral("level_reached"));
    const UIImage unreached = named(QStringLiteral("level_unreached"));
    for (int i = 2; i <= 6; ++i) {
        // Past level 5 slot 3 stays empty: the nodes take slots 1, 2, 4, 5 and 6. Up to level 5,
        // on an axis of 280, node 3 stands at 112, just where the bar ends at level 2.
        const int k = (m_level <= 5 || i < 4) ? i - 1 : i;
        subs[std::size_t(i)]->setPosition(CGPoint(step * k, h / 2));
        const UIImage& picture = nodeReached(i) ? reached : unreached;
        const QString number = QString::number(nodeNumber(i));
        const CGSize square(2 * h, 2 * h);
        subs[std::size_t(i)]->setContents(FRRender::picture(square, [&](QPainter& p) {
            drawLabel(p, picture, square, number, textFont(RelationshipStyle::kAxisFontSize),
                      RelationshipStyle::axisNumber(), true);
        }));
    }
}

void FRAxis::redrawItem() { updateLeveLayers(); }

void FRAxis::pushLevel()
{
    ++m_level;
    updateLeveLayers();
}

void FRAxis::popLevel()
{
    // The level is unsigned and would wrap round to a huge value below home.
    if (m_level > 0)
        --m_level;
    updateLeveLayers();
}

void FRAxis::popToHome()
{
    m_level = 0;
    updateLeveLayers();
}

bool FRAxis::popToLevel(unsigned level)
{
    if (m_level < level)
        return false;
    m_level = level;
    updateLeveLayers();
    return true;
}

int FRAxis::levelHitTestWithPoint(const CGPoint& point) const
{
    const CATreeLayer* hit = layer()->hitTest(point);
    if (!hit)
        return -1;
    const auto& subs = layer()->sublayers();
    // Starts at 1 to pass over the bar. The result is a place in the row, not a level: at level 9
    // the fourth node layer's neighbour at index 4 gives 3 although it shows 8; nodeNumber(result
    // + 1) gives the shown number.
    for (std::size_t i = 1; i < subs.size() && i <= 6; ++i)
        if (subs[i].get() == hit)
            return int(i) - 1;
    return -1;
}

// ---- loading mask

FRLoadingMask::FRLoadingMask(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : FRItemBase(std::move(parentLayer), defaultSize)
{
    setDepth(5);
}

void FRLoadingMask::redrawItem()
{
    const UIImage grid = named(QStringLiteral("background_map_grid"));
    const UIImage map = named(QStringLiteral("map_mask"));
    // The centre is used as a point within the picture, so the window is in the middle only when
    // the centre is half the default size, such as (160, 240) for 320 x 480. A moved centre needs
    // a redraw.
    const CGPoint c = center();
    layer()->setContents(FRRender::picture(defaultSize(), [&](QPainter& p) {
        if (!grid.isNull())
            grid.drawInRect(&p, CGRect(CGPointZero, defaultSize()));
        const CGRect window(c.x() - 118, c.y() - 118, 236, 236);
        QPainterPath clip;
        clip.addEllipse(window);
        p.setClipPath(clip);
        // Filling with a transparent colour in the normal mode would change nothing; Clear wipes
        // the grid's pixels, and the clip limits that to the circle.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(window, Qt::transparent);
        // Back to normal blending, or drawing the map would erase as well.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!map.isNull())
            map.drawInRect(&p, window);
    }));
}
