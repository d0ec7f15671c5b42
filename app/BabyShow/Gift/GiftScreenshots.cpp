/*
 * Drives the gift screens through a fixed series of states in a window and hands each state to the
 * save callback under its own name. The data comes from JSON fixtures: catalogue gifts are built
 * first, their pictures painted here and put in the web picture cache, and user gifts then point
 * into that list. The screens' showGifts methods replace whatever the screens loaded themselves.
 * Each state is settled before it is saved, so that pictures and layout are in place.
 */
#include "GiftScreenshots.h"

#include "FixtureScreenshots.h"
#include "GiftViewController.h"
#include "MyGiftViewController.h"
#include "SendGiftViewController.h"

#include "Common/UIImageView+Indicator.h"
#include "uikit/UIWebImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

// A file that can't be opened, broken JSON or an absent "gifts" key all end as an empty array, so
// the catalogue just gets shorter.
QJsonArray readGifts(const QString& name)
{
    QFile file(OLScreenshotFixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("gifts")).toArray();
}

// A gift's drawing (its "shapes" on a 96-point square, as devserver draws them) in the web picture cache under an
// address of its own.
QString servedDrawing(int id, const QJsonArray& shapes)
{
    constexpr int kSide = 192; // 96 points at 2x
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes keep their 96-point coordinates: with the scale of 2, an x of 48 lands on pixel 96,
    // the middle of the picture.
    p.scale(kSide / 96.0, kSide / 96.0);
    p.setPen(Qt::NoPen);
    for (const QJsonValue& v : shapes) {
        const QJsonArray s = v.toArray();
        // Field 0 is the kind, 1 to 4 are numbers, 5 is the colour, and 6 and 7 are a triangle's
        // third corner. A missing number reads as 0.
        const auto n = [&](int i) { return s.at(i).toDouble(); };
        p.setBrush(QColor(s.at(5).toString()));
        // An ellipse is given by centre and radii, and "upper" likewise: centre 48,48 with radii
        // 20 and 10 gives the box 28,38 sized 40 by 20. Qt counts angles in sixteenths of a
        // degree, counter-clockwise from three o'clock, so 180 * 16 is the top half.
        const QString kind = s.at(0).toString();
        if (kind == QLatin1String("rect"))
            p.drawRect(QRectF(n(1), n(2), n(3), n(4)));
        else if (kind == QLatin1String("ellipse"))
            p.drawEllipse(QPointF(n(1), n(2)), n(3), n(4));
        else if (kind == QLatin1String("upper"))
            p.drawChord(QRectF(n(1) - n(3), n(2) - n(4), 2 * n(3), 2 * n(4)), 0, 180 * 16);
        else if (kind == QLatin1String("triangle"))
            p.drawPolygon(QPolygonF({QPointF(n(1), n(2)), QPointF(n(3), n(4)), QPointF(n(6), n(7))}));
    }
    // Painting must be finished before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The gift's id keeps the addresses apart; two gifts with one id would share the picture
    // stored last.
    const QString address = QStringLiteral("http://127.0.0.1/giftpics/%1.png").arg(id);
    OLInstallWebImageCache();
    UIWebImageManager::sharedManager()->storeImageData(address, png);
    return address;
}

// The catalogue of devserver/fixtures/gifts.json and rewards/catalogue.json, each gift's picture in the cache.
QList<OLGiftPtr> catalogue()
{
    QList<OLGiftPtr> gifts;
    for (const QString& name : {QStringLiteral("gifts.json"), QStringLiteral("rewards/catalogue.json")})
        for (const QJsonValue& v : readGifts(name)) {
            const QJsonObject o = v.toObject();
            auto g = std::make_shared<OLGift>();
            g->setGiftId(o.value(QLatin1String("id")).toInt());
            g->setTitle(o.value(QLatin1String("title")).toString());
            g->setContent(o.value(QLatin1String("content")).toString());
            g->setCategoryDescription(o.value(QLatin1String("categoryDescription")).toString());
            // The id has to be set by now, as it names the picture's cache entry.
            g->setPicUrl(servedDrawing(g->giftId(), o.value(QLatin1String("shapes")).toArray()));
            gifts.append(g);
        }
    return gifts;
}

// The received or sent gifts of devserver/fixtures/rewards/rewards.json.
QList<OLUserGiftPtr> userGifts(const QList<OLGiftPtr>& catalogue, const char* kind)
{
    QFile file(OLScreenshotFixturePath(QStringLiteral("rewards/rewards.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<OLUserGiftPtr> list;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(kind)).toArray()) {
        const QJsonObject o = v.toObject();
        auto u = std::make_shared<OLUserGift>();
        u->setTitle(o.value(QLatin1String("title")).toString());
        u->setContent(o.value(QLatin1String("content")).toString());
        // The user gift shares the catalogue's object. With no matching id it keeps no gift, and
        // the row then gets an empty picture address and the default picture.
        for (const OLGiftPtr& g : catalogue)
            if (g->giftId() == o.value(QLatin1String("giftId")).toInt())
                u->setGift(g);
        list.append(u);
    }
    return list;
}

// Lets the cached pictures reach their views and lays the window out.
void settle(UIWindow& window) { QCoreApplication::processEvents(); window.layoutTreeIfNeeded(); QCoreApplication::processEvents(); }

} // namespace

int OLRenderGiftScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Gift"));
    auto* screen = qobject_cast<GiftViewController*>(board->instantiateInitialViewController());
    if (!screen)
        return 0;
    // The push comes before showGifts, which needs the grid that viewDidLoad creates.
    nav->pushViewController(screen, false);
    const QList<OLGiftPtr> gifts = catalogue();
    screen->showGifts(gifts);
    settle(window);
    // The callback's bool adds 1 for a saved picture and 0 for a failed one.
    int count = save(&window, QStringLiteral("Gift_GiftView"));

    if (!gifts.isEmpty()) {
        // Takes the eleventh gift, or the first when there are fewer. The cell may be null because
        // the handler doesn't use it.
        screen->giftCellShowDetail(nullptr, gifts.value(10, gifts.first()));
        settle(window);
        count += save(&window, QStringLiteral("Gift_GiftView_overlay"));
        // The segue closes the overlay and passes on the gift chosen by the call above, so that
        // call must come first.
        screen->performSegueWithIdentifier(QStringLiteral("sendGiftSegue"), screen->btnGiftDetailNext());
        settle(window);
        count += save(&window, QStringLiteral("Gift_SendGiftView"));
        nav->popToViewController(screen, false);
    }

    auto* mine = qobject_cast<MyGiftViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("MyGiftView")));
    if (mine) {
        nav->pushViewController(mine, false);
        mine->showGifts(userGifts(gifts, "received"));
        settle(window);
        count += save(&window, QStringLiteral("Gift_MyGiftView_received"));
        const QList<OLUserGiftPtr> received = userGifts(gifts, "received");
        // With fewer than two received gifts this is a null pointer, which MyGiftCellDetail
        // ignores, and the list is saved without the overlay.
        mine->MyGiftCellDetail(received.value(1));
        settle(window);
        count += save(&window, QStringLiteral("Gift_MyGiftView_detail"));
        mine->GestureMaskClick();
        // Selecting the tabs directly, not through btnGiftToggled, starts no request. It also
        // makes a late reply for the received tab be dropped, so it can't replace the fixture's
        // list.
        mine->btnSend()->setSelected(true);
        mine->btnRecv()->setSelected(false);
        mine->showGifts(userGifts(gifts, "sent"));
        settle(window);
        count += save(&window, QStringLiteral("Gift_MyGiftView_sent"));
    }
    window.setRootViewController(nullptr);
    return count;
}
