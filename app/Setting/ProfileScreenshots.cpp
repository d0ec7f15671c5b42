/*
 * Renders the profile and settings screens, passing sample pictures and values straight to them.
 * One navigation controller serves the whole run: a scene pushes its screen without animation,
 * saves the window and pops the screen, so the next scene starts from the same empty root. The
 * sample pictures are painted into a temporary folder, and the records carry only their paths.
 * Scenes whose account or person is absent are left out, and the result counts the saves that
 * answered true.
 */
#include "ProfileScreenshots.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Setting/PicWallViewController.h"
#include "Setting/SettingAcctViewController.h"
#include "Setting/SettingEditControllers.h"
#include "Setting/SettingPasswordControllers.h"
#include "Setting/SettingScreenshots.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

// Six small scenes painted for the wall: sky and ground in turn, a sun or a moon, and a house or a tree.
OLPicWallList OLScreenshotPictureWall(const QString& folder)
{
    // The colours repeat after three pictures and the shapes after two, so all six combinations
    // differ.
    static const QColor skies[] = {QColor(0xFF, 0xB3, 0x6B), QColor(0x9C, 0xCB, 0xF0), QColor(0x1E, 0x2A, 0x44)};
    static const QColor grounds[] = {QColor(0x3F, 0x6F, 0xA8), QColor(0x5F, 0xA8, 0x5F), QColor(0x2F, 0x3B, 0x55)};
    OLPicWallList list;
    for (int i = 0; i < 6; ++i) {
        QImage img(240, 240, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(img.rect(), skies[i % 3]);
        // Covers the lowest 90 of the 240 rows; the sky filled the whole picture before.
        p.fillRect(QRect(0, 150, 240, 90), grounds[i % 3]);
        // Pictures 2 and 5 have the dark sky and get a pale moon, the others an orange sun.
        p.setBrush(i % 3 == 2 ? QColor(0xFF, 0xF4, 0xC8) : QColor(0xFE, 0x78, 0x31));
        p.setPen(Qt::NoPen);
        // The disc moves 20 to the right with each picture, from x 60 in the first to x 160 in the
        // last.
        p.drawEllipse(QPoint(60 + 20 * i, 60), 24, 24);
        p.setBrush(i % 2 ? QColor(0x3F, 0x8F, 0x5F) : QColor(0xFF, 0xF4, 0xE8));
        if (i % 2)
            p.drawEllipse(QPoint(150, 120), 40, 36);
        else
            p.drawRect(QRect(110, 110, 80, 60));
        // The painter is ended before the image is saved, so that all drawing is finished by then.
        p.end();
        // The paths carry no http prefix, so the picture viewer reads them as local files.
        const QString path = QDir(folder).filePath(QStringLiteral("wall%1.png").arg(i));
        img.save(path);
        auto photo = std::make_shared<OLPicWall>();
        photo->setId(100 + i);
        photo->setUrl(path);
        list.append(photo);
    }
    return list;
}

namespace {

// Screens are made by their storyboard name and filled through properties, so no class is named
// here. The price is that the names are matched only at run time: a renamed property would not
// stop the build.
UIViewController* editor(const char* scene, const QString& key, const QString& value)
{
    UIViewController* vc = UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QString::fromLatin1(scene));
    vc->setProperty("cType", key);
    vc->setProperty("cValue", value);
    return vc;
}

} // namespace

int OLRenderProfileScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    // The own page reads the account manager's account: the signed-in demo user's (left out without the registry).
    OLAccountManager* accounts = OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr;
    // The folder is deleted with this object, so it has to live until the last screen has read its
    // pictures.
    QTemporaryDir folder;
    const OLPicWallList wall = OLScreenshotPictureWall(folder.path());

    // The empty controller at the root gives each pop a screen to go back to.
    auto* nav = new UINavigationController(new UIViewController);
    window.setRootViewController(nav);
    if (accounts && accounts->account()) {
        auto* own = new SettingAcctViewController;
        nav->pushViewController(own, false);
        // The completion handler is called directly with the painted wall, so the shot has its
        // pictures without a request being awaited.
        own->cbAsyncGetPicList(OLAsyncResult::success(QVariant::fromValue(wall)));
        count += save(&window, QStringLiteral("Profile_own"));
        // The press comes after the first shot, because it changes what the same page shows in the
        // second.
        own->longPressProfileImage(0);
        count += save(&window, QStringLiteral("Profile_wallEditing"));
        own->tapCollectionView();
        nav->popViewControllerAnimated(false);
    }

    struct Editor {
        const char* scene;
        QString key, value, name;
    } editors[] = {
        {"SetEditText", "CName", "林晓梅", "Profile_editName"},
        {"SetEditText", "CSign", "喜欢旅行和拍照", "Profile_editSign"},
        {"SetEditMulti", "CGender", "未设置", "Profile_editGender"},
        {"SetEditMulti", "CProv", "330100", "Profile_editProvince"},
        {"SetEditBirth", "CBirthday", "1985-03-12", "Profile_editBirthday"},
    };
    // The scene picks the kind of editor and the key the field, so one text editor serves both the
    // name and the signature.
    for (const Editor& e : editors) {
        nav->pushViewController(editor(e.scene, e.key, e.value), false);
        count += save(&window, e.name);
        nav->popViewControllerAnimated(false);
    }
    // This editor takes a third value, cTag, for which the table above has no column, so it is set
    // up on its own.
    auto* cities = editor("SetEditMulti", QStringLiteral("CCitys"), QStringLiteral("330100"));
    cities->setProperty("cTag", QStringLiteral("330000"));
    nav->pushViewController(cities, false);
    count += save(&window, QStringLiteral("Profile_editCity"));
    nav->popViewControllerAnimated(false);

    auto* viewer = new PicWallViewController;
    // Set as a property so that setPicWallListVariant unpacks the typed list; setPicWallList takes
    // a list of variants instead.
    viewer->setProperty("picWallList", QVariant::fromValue(wall));
    // Must come before the push, as the viewer reads it while loading: index 2 shows the third
    // picture and "3/6".
    viewer->setCurPageIndex(2);
    nav->pushViewController(viewer, false);
    count += save(&window, QStringLiteral("Profile_viewer"));
    nav->popViewControllerAnimated(false);

    // Other users' pages: a relative (message and call buttons, the remark) and a stranger (the add button).
    const struct {
        OLBuddyPtr person;
        int photos;
        const char* name;
    } others[] = {{OLScreenshotContact(), 6, "Profile_contact"}, {OLScreenshotStranger(), 3, "Profile_stranger"}};
    for (const auto& o : others) {
        // A person who is not available is skipped, which lowers the count but does not end the
        // run.
        if (!o.person)
            continue;
        auto* other = new SettingAcctViewController;
        setBuddy(other, o.person);
        nav->pushViewController(other, false);
        // The contact gets all six pictures and the stranger the first three.
        other->cbAsyncGetPicList(OLAsyncResult::success(QVariant::fromValue(wall.mid(0, o.photos))));
        count += save(&window, QLatin1String(o.name));
        nav->popViewControllerAnimated(false);
    }

    nav->pushViewController(new SettingChgPwdViewController, false);
    count += save(&window, QStringLiteral("Setting_password"));
    nav->popViewControllerAnimated(false);
    auto* night = new SettingDisturbViewController;
    // The type is set before the push, so the screen has it by the time it is shown.
    night->setCType(SettingDisturbViewController::kNightNoDisturb);
    nav->pushViewController(night, false);
    count += save(&window, QStringLiteral("Setting_nightNoDisturb"));
    nav->popViewControllerAnimated(false);

    // The window is left without a root, so a caller that goes on using it sets its own.
    window.setRootViewController(nullptr);
    return count;
}
