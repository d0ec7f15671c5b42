// The application's look: contrast of the palette's text on and with the accent, the terms row of the number
// screens on narrow and common widths, the button family's states, badges shown whole, and the pictures drawn as
// SVG at the device scale.
#include "Common/OLStyle.h"
#include "Common/UIView+BadgeView.h"
#include "Login/ChangeMobileViewControllers.h"
#include "Login/RegisterViewControllers.h"
#include "clone_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Palette, TextOnAndWithTheAccentMeetsItsContrast)
{
    // Every text/background pair the screens use with the accent; 4.5:1 for body text, 3:1 for large or bold
    // large text (the welcome captions).
    const struct {
        const char* pair;
        QColor text, background;
        double minimum;
    } pairs[] = {
        {"button title on the accent", OLPalette::onAccent(), OLPalette::accent(), 4.5},
        {"button title on the pressed accent", OLPalette::onAccent(), OLPalette::accentPressed(), 4.5},
        {"links on white", OLPalette::accent(), OLPalette::background(), 4.5},
        {"links on the grouped background", OLPalette::accent(), OLPalette::groupedBackground(), 4.5},
        {"lottery titles on the warm background", OLPalette::accent(), OLPalette::warmBackground(), 4.5},
        {"pressed links on white", OLPalette::accentPressed(), OLPalette::background(), 4.5},
        {"body text on the grouped background", OLPalette::textSecondary(), OLPalette::groupedBackground(), 4.5},
        {"primary text on the bar", OLPalette::textPrimary(), OLPalette::barBackground(), 4.5},
        {"outline button title on white", OLPalette::accent(), OLPalette::background(), 4.5},
        {"text on the waiting overlay", OLPalette::onAccent(), QColor(51, 51, 51), 4.5},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.pair);
        EXPECT_GE(contrast(p.text, p.background), p.minimum);
    }
}

TEST(ButtonFamily, DisabledEnabledAndPressedLookDifferent)
{
    UIButton next(CGRect(0, 0, 290, 44));
    next.setTitle(QStringLiteral("下一步"), UIControlStateNormal);
    OLStylePrimaryButton(&next);
    const auto shot = [&] {
        next.update();
        return next.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    next.setEnabled(false);
    const QImage disabled = shot();
    next.setEnabled(true);
    const QImage enabled = shot();
    next.setHighlighted(true);
    const QImage pressed = shot();
    next.setHighlighted(false);
    // The fill in the middle of the button, away from the title.
    const QPoint fill(enabled.width() / 20, enabled.height() / 2);
    EXPECT_NE(disabled.pixelColor(fill), enabled.pixelColor(fill));
    EXPECT_NE(pressed.pixelColor(fill), enabled.pixelColor(fill));
    EXPECT_NE(disabled, enabled);
}

// Backgrounds are handed out again once drawn: fills that differ in any one of colour, transparency, corner or
// frame each keep their own picture, whichever was asked for first, and asking again gives the same picture.
TEST(ButtonFamily, EachDistinctBackgroundKeepsItsOwnPicture)
{
    const UIColor fill = OLPalette::accent(), frame = OLPalette::formGrey();
    const struct {
        const char* change;
        UIColor fill;
        CGFloat radius;
        UIColor border;
    } cases[] = {
        {"base", fill, 4, UIColor()},
        {"fill colour", OLPalette::accentPressed(), 4, UIColor()},
        {"fill transparency", fill.colorWithAlphaComponent(0.5), 4, UIColor()},
        {"corner within the same caps", fill, 4.5, UIColor()},
        {"a frame", fill, 4, frame},
        {"the frame's colour", fill, 4, OLPalette::separator()},
        {"a clear frame is no frame", fill, 4, UIColor::clearColor()},
    };
    const auto pixels = [](const UIImage& image) { return image.pixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
    QList<QImage> first;
    for (const auto& c : cases)
        first.append(pixels(OLStyleRoundedFill(c.fill, c.radius, c.border)));
    for (qsizetype i = std::size(cases); i-- > 0;) {
        SCOPED_TRACE(cases[i].change);
        const UIImage again = OLStyleRoundedFill(cases[i].fill, cases[i].radius, cases[i].border);
        EXPECT_EQ(pixels(again), first[i]);
        EXPECT_TRUE(again.isResizable());
        if (i > 0 && i != 6) {
            EXPECT_NE(first[i], first[0]);
        }
    }
    EXPECT_EQ(first[6], first[0]) << "a clear frame draws nothing";
    EXPECT_NE(first[5], first[4]);
}

// The terms row of the registration and mobile-change screens at SCREEN_WIDTH: "我已阅读并同意" on one line,
// wide enough for its text, and the link after it inside the screen.
void expectTermsRowFits(UIViewController* screen, CGFloat screenWidth)
{
    UILabel* agree = nullptr;
    UIButton* link = nullptr;
    const QList<UIView*> views = screen->view()->findChildren<UIView*>();
    for (UIView* v : views) {
        if (auto* l = qobject_cast<UILabel*>(v); l && l->text() == QStringLiteral("我已阅读并同意"))
            agree = l;
        if (auto* b = qobject_cast<UIButton*>(v); b && b->titleForState(UIControlStateNormal) == QStringLiteral("托维玛-法律条款"))
            link = b;
    }
    ASSERT_TRUE(agree && link);
    const QFontMetricsF fm(agree->font());
    EXPECT_GE(agree->frame().width(), fm.horizontalAdvance(agree->text())) << "no character cut";
    EXPECT_LT(agree->frame().height(), 2 * fm.height()) << "one line";
    EXPECT_EQ(agree->numberOfLines(), 1);
    EXPECT_GE(link->frame().left(), agree->frame().right());
    EXPECT_LE(link->frame().right(), screenWidth);
    const QFontMetricsF lm(link->titleLabel()->font());
    EXPECT_GE(link->frame().width(), lm.horizontalAdvance(link->titleForState(UIControlStateNormal)));
}

TEST(TermsRow, FitsOnOneLineAtNarrowAndCommonWidths)
{
    const CGSize saved = UIScreen::mainScreen()->bounds().size();
    for (const CGFloat width : {320.0, 375.0}) {
        SCOPED_TRACE(width);
        UIScreen::mainScreen()->setSize(CGSize(width, 568));
        RegMobileViewController registration;
        expectTermsRowFits(&registration, width);
        ChangeMobileViewController change;
        expectTermsRowFits(&change, width);
    }
    UIScreen::mainScreen()->setSize(saved);
}

TEST(Badge, ShortAndCappedCountsAreFullyVisible)
{
    UIView parent(CGRect(0, 0, 200, 200));
    for (const int alignment : {0, 1, 5, 6, 8}) {
        for (const char* count : {"3", "99+"}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(count)).arg(alignment).toStdString());
            UIView avatar(CGRect(0, 0, 44, 44));
            parent.addSubview(&avatar);
            setBadgeValue(&avatar, QString::fromLatin1(count), alignment);
            UIBadgeView* badge = badgeView(&avatar);
            ASSERT_TRUE(badge);
            const CGRect f = badge->frame();
            EXPECT_TRUE(CGRect(0, 0, 44, 44).contains(f)) << "inside the view that clips it";
            const QFontMetricsF fm(UIFont::boldSystemFontOfSize(13));
            EXPECT_GE(f.width(), fm.horizontalAdvance(QString::fromLatin1(count)));
            avatar.removeFromSuperview();
        }
    }
}

TEST(Pictures, DrawnAsSvgAndRenderedAtTheAskedSizeAndScale)
{
    // The application's picture folder, as the application adds it at launch (only here: other tests of this
    // program expect no pictures).
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    const UIImage mark = UIImage::imageNamed(QStringLiteral("velotaicon"));
    ASSERT_FALSE(mark.isNull()) << "resources/images/velotaicon.svg";
    EXPECT_TRUE(mark.isVector());
    EXPECT_EQ(mark.size(), CGSize(60, 60));
    const UIImage big = UIImage::imageNamed(QStringLiteral("velotaicon"), CGSize(120, 120));
    EXPECT_EQ(big.size(), CGSize(120, 120));
    EXPECT_EQ(big.pixmap().width(), qRound(120 * big.scale()));
    // Drawn into a 3x target from the vectors: the edge of the mark's rounded square is sharp at that scale.
    QImage target(180, 180, QImage::Format_ARGB32);
    target.setDevicePixelRatio(3);
    target.fill(Qt::transparent);
    {
        QPainter p(&target);
        mark.drawInRect(&p, CGRect(0, 0, 60, 60));
    }
    EXPECT_GT(qAlpha(target.pixel(90, 90)), 200) << "filled in the middle";
    EXPECT_EQ(qAlpha(target.pixel(1, 1)), 0) << "the rounded corner stays clear";
    // Every picture the entry screens ask for is there.
    for (const char* name : {"login_new_bg", "login_new_bg_4s", "login_animation_text", "introduce0ip4", "introduce1ip4",
                             "introduce2ip4", "introduce3ip4", "bg_introip4", "introduce0dating", "LoginIntroduceBg",
                             "login_icon_share", "login_icon_share_anoynm", "main_search", "main_search_inputing",
                             "failedImage", "checked", "unchecked", "BabyShow_Publish", "share_new_picture"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UIImage::imageNamed(QString::fromLatin1(name)).isNull());
    }
}

// The bar's picture buttons read on the light bar: the drawn part of each, laid over the bar's background, stands
// apart from it at least 3:1 (the measure for controls that are not text).
TEST(Pictures, BarButtonsReadOnTheBar)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    for (const char* name : {"topbar_btn_moreinfo"}) {
        SCOPED_TRACE(name);
        const UIImage icon = UIImage::imageNamed(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        QImage shown(icon.pixmap().size(), QImage::Format_ARGB32);
        shown.fill(QColor(OLPalette::barBackground()));
        {
            QPainter p(&shown);
            p.drawPixmap(0, 0, icon.pixmap());
        }
        double best = 1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                best = std::max(best, contrast(shown.pixelColor(x, y), OLPalette::barBackground()));
        EXPECT_GE(best, 3.0);
    }
}

// Every picture name that a screen asks for literally (`imageNamed(QStringLiteral("name"))`, both arms of a choice
// on that line, and a numbered name's first frames) is in the picture folder. Pieces joined to another text
// (`base + QStringLiteral("_normal")`) are not names of their own and are left out.
TEST(Pictures, EveryNameTheScreensAskForExists)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    static const QRegularExpression literal(QStringLiteral(R"re((\+\s*)?QStringLiteral\("([^"]*)"\)(\s*\+)?)re"));
    QStringList missing;
    int names = 0;
    QDirIterator files(QString::fromStdString(oltest::sourcePath("app")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNumber;
            const qsizetype call = line.indexOf(QLatin1String("imageNamed("));
            if (call < 0)
                continue;
            auto it = literal.globalMatch(line.mid(call));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                const QString name = m.captured(2);
                if (m.hasCaptured(1) || m.hasCaptured(3) || name.isEmpty())
                    continue;
                ++names;
                bool found = false;
                if (name.contains(QLatin1String("%1"))) {
                    for (const QString& frame : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("01")})
                        found = found || !UIImage::imageNamed(QString(name).replace(QLatin1String("%1"), frame)).isNull();
                } else {
                    found = !UIImage::imageNamed(name).isNull();
                }
                if (!found)
                    missing << QStringLiteral("%1 (%2:%3)").arg(name, QDir(QString::fromStdString(oltest::sourceDir())).relativeFilePath(path)).arg(lineNumber);
            }
        }
    }
    EXPECT_GT(names, 50) << "the scan reads the screens' sources";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
