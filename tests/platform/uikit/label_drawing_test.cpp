// What a label and a rounded view draw: a label keeps its text's layout between drawings and must still draw,
// after any change, what a new label given the same values draws; a view that cuts its content to its rounded
// shape lays a kept cut, which must give every pixel what the antialiased cut filled in place gives it.
#include "uikit_fixture.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace {

QImage drawn(QWidget* view, qreal scale = 1, QPointF offset = {})
{
    QImage out(QSize(qCeil(view->width() * scale + 2), qCeil(view->height() * scale + 2)), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(30, 90, 150));
    QPainter p(&out);
    p.translate(offset);
    p.scale(scale, scale);
    view->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

// Where two drawings differ: the count of differing pixels and the first one; empty when they are the same.
std::string difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QStringLiteral("at %1,%2: %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .toStdString();
    return count ? std::to_string(count) + " pixels differ, first " + first : std::string();
}

UILabel* newLabel()
{
    auto* label = new UILabel(CGRectMake(0, 0, 120, 40));
    label->setText(QStringLiteral("晚饭吃了吗？周末一起回家看看孩子"));
    label->setFont(UIFont::systemFontOfSize(14));
    return label;
}

NSAttributedString coloured(const QColor& second)
{
    NSAttributedString s(QStringLiteral("晚饭吃了吗？周末一起回家看看孩子"));
    s.addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), NSMakeRange(0, 3));
    s.addAttribute(NSForegroundColorAttributeName, second, NSMakeRange(3, 4));
    return s;
}

TEST_F(UIKitTest, ALabelDrawnAgainAfterAChangeDrawsWhatANewLabelWithItsValuesDraws)
{
    // Each change is made on a label already drawn (its layout kept) and on a new label, which is then drawn once.
    // Some cases give the kept label other values first, drawn too.
    struct Case {
        const char* name;
        std::function<void(UILabel*)> change;
        bool shows = true; // the label then differs from the one first drawn
        std::function<void(UILabel*)> earlier = {}; // made and drawn on the kept label only, before the change
    } cases[] = {
        {"another text", [](UILabel* l) { l->setText(QStringLiteral("周末见")); }},
        {"another font", [](UILabel* l) { l->setFont(UIFont::boldSystemFontOfSize(16)); }},
        {"right aligned", [](UILabel* l) { l->setTextAlignment(NSTextAlignmentRight); }},
        {"centred short text", [](UILabel* l) {
             l->setText(QStringLiteral("张丽"));
             l->setTextAlignment(NSTextAlignmentCenter);
         }},
        {"two lines", [](UILabel* l) { l->setNumberOfLines(2); }},
        {"cut at the head", [](UILabel* l) { l->setLineBreakMode(NSLineBreakByTruncatingHead); }},
        {"clipped", [](UILabel* l) { l->setLineBreakMode(NSLineBreakByClipping); }},
        {"narrower", [](UILabel* l) { l->setFrame(CGRectMake(0, 0, 70, 40)); }},
        {"wider", [](UILabel* l) { l->setFrame(CGRectMake(0, 0, 300, 40)); }},
        {"another colour", [](UILabel* l) { l->setTextColor(UIColor::colorWithRed(0, 0.5, 0, 1)); }},
        {"highlighted", [](UILabel* l) {
             l->setHighlightedTextColor(UIColor::whiteColor());
             l->setHighlighted(true);
         }},
        {"attributed", [](UILabel* l) { l->setAttributedText(coloured(Qt::blue)); }},
        {"attributed again, same string, other colours", [](UILabel* l) { l->setAttributedText(coloured(Qt::green)); },
         true, [](UILabel* l) { l->setAttributedText(coloured(Qt::blue)); }},
        {"attributed, then the same string plain", [](UILabel* l) { l->setText(l->text()); }, false,
         [](UILabel* l) { l->setAttributedText(coloured(Qt::blue)); }},
        // A line laid out at one width serves at another only where the same line would be laid out there.
        {"a short line drawn wide, then sized to it", [](UILabel* l) {
             l->setText(QStringLiteral("周末见"));
             l->sizeToFit();
         }, true, [](UILabel* l) { l->setText(QStringLiteral("周末见")); }},
        {"a line that fits, then narrower than it", [](UILabel* l) {
             l->setText(QStringLiteral("周末一起回家"));
             l->setFrame(CGRectMake(0, 0, 50, 40));
         }, true, [](UILabel* l) { l->setText(QStringLiteral("周末一起回家")); }},
        {"a clipped line that fits, then narrower than it", [](UILabel* l) {
             l->setText(QStringLiteral("周末一起回家"));
             l->setLineBreakMode(NSLineBreakByClipping);
             l->setFrame(CGRectMake(0, 0, 50, 40));
         }, true, [](UILabel* l) {
             l->setText(QStringLiteral("周末一起回家"));
             l->setLineBreakMode(NSLineBreakByClipping);
         }},
        {"a right-to-left line, then wider", [](UILabel* l) {
             l->setText(QStringLiteral("مريم الصغيرة"));
             l->setFrame(CGRectMake(0, 0, 300, 40));
         }, true, [](UILabel* l) { l->setText(QStringLiteral("مريم الصغيرة")); }},
        {"a centred line, then wider", [](UILabel* l) {
             l->setText(QStringLiteral("张丽"));
             l->setTextAlignment(NSTextAlignmentCenter);
             l->setFrame(CGRectMake(0, 0, 300, 40));
         }, true, [](UILabel* l) {
             l->setText(QStringLiteral("张丽"));
             l->setTextAlignment(NSTextAlignmentCenter);
         }},
        {"two lines that fit, then narrower", [](UILabel* l) {
             l->setText(QStringLiteral("周末\n回家"));
             l->setNumberOfLines(2);
             l->setFrame(CGRectMake(0, 0, 20, 40));
         }, true, [](UILabel* l) {
             l->setText(QStringLiteral("周末\n回家"));
             l->setNumberOfLines(2);
         }},
        {"sized to fit, then drawn", [](UILabel* l) {
             l->setNumberOfLines(0);
             l->setFrame(CGRectMake(0, 0, 90, 60));
             (void)l->sizeThatFits(CGSize(200, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UILabel> kept(newLabel());
        if (c.earlier) {
            drawn(kept.get());
            c.earlier(kept.get());
        }
        const QImage before = drawn(kept.get());
        c.change(kept.get());
        std::unique_ptr<UILabel> fresh(newLabel());
        c.change(fresh.get());
        const QImage expected = drawn(fresh.get());
        EXPECT_EQ(difference(drawn(kept.get()), expected), "");
        if (c.shows) {
            EXPECT_NE(before, expected); // the change shows: the case tests something
        }
    }
}

// A rounded view's background and content, its content cut as it always was: by the outside of the shape filled
// antialiased in place. The reference.
class CutInPlace : public QWidget {
public:
    CutInPlace(QColor colour, qreal radius, QImage content)
        : m_colour(colour), m_radius(radius), m_content(std::move(content))
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
        p.fillPath(shape, m_colour);
        QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        lp.drawImage(QRectF(0, 0, width(), height()), m_content);
        QPainterPath outside;
        outside.addRect(QRectF(-1, -1, width() + 2, height() + 2));
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        lp.fillPath(outside.subtracted(shape), Qt::black);
        lp.end();
        p.drawImage(QPointF(0, 0), layer);
    }

private:
    QColor m_colour;
    qreal m_radius;
    QImage m_content;
};

// A picture with detail at every pixel, so a cut edge off by any amount shows.
QImage stripes(QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            out.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    return out;
}

TEST_F(UIKitTest, ARoundPictureIsCutAsTheAntialiasedCutInPlaceCutsIt)
{
    // Sizes and corners that share no kept cut, under a clear or translucent background, drawn at several scales.
    struct Case {
        QSize size;
        qreal radius, alpha, scale;
        QPointF offset;
    } cases[] = {
        {{50, 50}, 25, 0, 1, {0, 0}},   {{50, 50}, 25, 1, 2, {0, 0}},  {{50, 50}, 10, 0.5, 1, {3, 1}},
        {{48, 30}, 7, 0, 1, {0.5, 0}},  {{48, 30}, 7, 0.6, 1.5, {0, 0}}, {{120, 90}, 30, 0, 1.25, {0, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " radius " << c.radius
                                        << " alpha " << c.alpha << " scale " << c.scale << " at " << c.offset.x()
                                        << "," << c.offset.y());
        const QColor colour = QColor::fromRgbF(0.9f, 0.6f, 0.2f, float(c.alpha));
        const QImage picture = stripes(c.size);
        for (int twice = 0; twice < 2; ++twice) { // the cut made, then laid from the cache
            UIImageView view(CGRectMake(0, 0, c.size.width(), c.size.height()));
            view.setBackgroundColor(UIColor(colour));
            view.layer()->setCornerRadius(c.radius);
            view.setContentMode(UIViewContentModeScaleToFill);
            view.setImage(UIImage(QPixmap::fromImage(picture)));
            view.setClipsToBounds(true);
            CutInPlace reference(colour, c.radius, picture);
            reference.resize(c.size);
            ASSERT_FALSE(view.mask().isEmpty());
            reference.setMask(view.mask());
            EXPECT_EQ(difference(drawn(&view, c.scale, c.offset), drawn(&reference, c.scale, c.offset)), "");
        }
    }
}

} // namespace

// A button's title too wide for the button is cut with "…"; one that fits is drawn whole. Drawn around the width
// the title needs, the button shows what a button given the cut (or whole) title Qt makes for its room shows.
TEST_F(UIKitTest, AButtonsTitleIsCutOnlyWhereItDoesNotFit)
{
    const QString title = QStringLiteral("来自12个亲友投票");
    const UIFont font = UIFont::systemFontOfSize(14);
    const QFontMetricsF metrics(font);
    const CGFloat needs = metrics.horizontalAdvance(title);
    for (const CGFloat less : {12.0, 2.5, 1.2, 0.6, 0.0, -3.0}) {
        SCOPED_TRACE(less);
        const CGFloat width = needs - less;
        const QString shown = metrics.elidedText(title, Qt::ElideRight, std::min(width, needs) + 1);
        UIButton button(CGRectMake(0, 0, width, 30)), expected(CGRectMake(0, 0, width, 30));
        button.setTitle(title, UIControlStateNormal);
        expected.setTitle(shown, UIControlStateNormal);
        for (UIButton* b : {&button, &expected}) {
            b->titleLabel()->setFont(font);
            b->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        }
        EXPECT_EQ(difference(drawn(&button), drawn(&expected)), "") << shown.toStdString();
    }
}

// A button sizes itself to its title in the font it has now: the same title in another font, or another title in
// the same font, measures anew, on one button and across buttons measured one after another.
TEST_F(UIKitTest, AButtonSizesToItsTitleInTheFontItHasNow)
{
    const UIFont small = UIFont::systemFontOfSize(12), large = UIFont::boldSystemFontOfSize(20);
    const struct {
        const char* title;
        const UIFont* font;
    } steps[] = {{"128", &small}, {"128", &large}, {"1288", &large}, {"128", &small}, {"来自3个亲友", &large}, {"来自3个亲友", &small}};
    UIButton kept(CGRectMake(0, 0, 100, 30));
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.title << " " << s.font->pointSizeF() << s.font->pixelSize());
        const QString title = QString::fromUtf8(s.title);
        const CGFloat expected = std::ceil(QFontMetricsF(*s.font).horizontalAdvance(title));
        UIButton fresh(CGRectMake(0, 0, 100, 30));
        for (UIButton* b : {&kept, &fresh}) {
            b->setTitle(title, UIControlStateNormal);
            b->titleLabel()->setFont(*s.font);
            EXPECT_EQ(b->sizeThatFits(CGSize(1000, 30)).width(), expected);
        }
    }
}
