#pragma once
// The scene items that draw: portraits with their name label, the two special entries, lines, the level axis and
// the loading mask. Each renders its picture once (`redrawItem`) into an image of its default size at the screen's
// scale; an action that changes the size stretches that picture and never redraws it.
#include "FRItemBase.h"

#include "uikit/UIImage.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <functional>

class QPainter;

namespace FRRender {
// Pixels per point of every picture the items draw (the main screen's scale unless set).
qreal scale();
void setScale(qreal scale); // 0 goes back to the screen's
// A transparent premultiplied image of SIZE points at scale(), DRAW painting in points from the top left.
QImage picture(const CGSize& size, const std::function<void(QPainter&)>& draw);
} // namespace FRRender

// A circular portrait with a ring, and a name label 4 points below (or above) it.
class FRPortrait : public FRItemBase {
public:
    static constexpr CGFloat kDescWidth = 48;
    static constexpr CGFloat kDescHeight = 15;

    FRPortrait(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    ~FRPortrait() override;

    void setAlpha(qreal alpha) override;
    void setCenter(const CGPoint& center) override;
    void setSize(const CGSize& size) override;
    void showDesc(bool show) override;
    void redrawItem() override;

    const CATreeLayerPtr& descLayer() const { return m_descLayer; }
    bool descShow() const { return m_descShow; }
    bool descOnBottom() const { return m_descOnBottom; }
    void setDescOnBottom(bool bottom);
    QColor ringColor() const { return m_ringColor; }
    void setRingColor(const QColor& c) { m_ringColor = c; }
    unsigned ringWidth() const { return m_ringWidth; }
    void setRingWidth(unsigned w) { m_ringWidth = w; }
    const UIImage& portraitImg() const { return m_portraitImg; }
    void setPortraitImg(const UIImage& image);
    QString desc() const { return m_desc; }
    void setDesc(const QString& d) { m_desc = d; }
    QString descImageName() const { return m_descImageName; }
    void setDescImageName(const QString& n) { m_descImageName = n; }
    // The label's text as drawn: cut at the tail to the label's width.
    QString drawnDesc() const;

protected:
    void drawDesc();

private:
    void adjustDescLayerPos();
    CATreeLayerPtr m_descLayer;
    bool m_descShow = true;
    bool m_descOnBottom = true;
    QColor m_ringColor = Qt::white;
    unsigned m_ringWidth = 0;
    UIImage m_portraitImg;
    QString m_desc;
    QString m_descImageName;
};

// The family-group and discovery entries on the ring: a portrait whose label comes from its special id, with an
// unread badge at its upper right.
class FRSpecialItem : public FRPortrait {
public:
    static const QStringList& itemIDs();   // "fr_id_family_group", "fr_id_discovery"
    static const QStringList& itemDescs(); // "亲友团", "添加亲友"

    FRSpecialItem(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    ~FRSpecialItem() override;

    void setSize(const CGSize& size) override;
    // An id that is not one of itemIDs() keeps the label text it has.
    void redrawItem() override;
    bool showBadge() const { return m_showBadge; }
    void setShowBadge(bool show);
    const CATreeLayerPtr& badgeLayer() const { return m_badge; }

private:
    CATreeLayerPtr m_badge;
    bool m_showBadge = false;
};

// A straight line between two points given in the parent layer's space, solid or dashed 10 on, 2 off.
class FRLine : public FRItemBase {
public:
    FRLine(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    void redrawItem() override;
    bool isSolidLine() const { return m_solid; }
    void setIsSolidLine(bool s) { m_solid = s; }
    QColor lineColor() const { return m_color; }
    void setLineColor(const QColor& c) { m_color = c; }
    unsigned lineWidth() const { return m_width; }
    void setLineWidth(unsigned w) { m_width = w; }
    CGPoint ptStart() const { return m_start; }
    void setPtStart(const CGPoint& p) { m_start = p; }
    CGPoint ptEnd() const { return m_end; }
    void setPtEnd(const CGPoint& p) { m_end = p; }

private:
    CGPoint toLineSpace(const CGPoint& p) const;
    bool m_solid = true;
    QColor m_color = Qt::black;
    unsigned m_width = 1;
    CGPoint m_start, m_end;
};

// The level axis: how many steps the user has walked from home. Sublayer 0 is the progress bar, 1 the home node,
// 2 to 6 the level nodes.
class FRAxis : public FRItemBase {
public:
    FRAxis(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    unsigned currentLevel() const { return m_level; }
    void pushLevel();
    void popLevel();
    void popToHome();
    // NO, and nothing changes, when the current level is below LEVEL.
    bool popToLevel(unsigned level);
    // -1 when nothing or only the bar or the background is under POINT (the axis's superlayer space); 0 the home
    // node; 1 to 5 the level nodes from the left.
    int levelHitTestWithPoint(const CGPoint& point) const;
    // The number a level node shows and whether it shows as reached (nodes 2 to 6).
    unsigned nodeNumber(int node) const;
    bool nodeReached(int node) const;
    void redrawItem() override;

private:
    void createLevelLayers();
    void updateLeveLayers();
    unsigned m_level = 0;
};

// The opening's mask: the map grid with a round window of 236 points around the item's centre.
class FRLoadingMask : public FRItemBase {
public:
    FRLoadingMask(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    void redrawItem() override;
};
