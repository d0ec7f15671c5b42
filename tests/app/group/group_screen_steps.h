#pragma once
// Steps the group screen tests share: the user's own groups opened from the home screen, a text editor filled as
// a user types, and a row of a group list found by what its group holds.
#include "Chat/OLImagePicker.h"
#include "Group/GroupListCell.h"
#include "Group/GroupPicture.h"
#include "Group/GroupListVController.h"
#include "Group/GroupTabViewController.h"
#include "Main/FYMainViewController.h"
#include "Share/ShareViewController.h"
#include "Setting/SettingEditControllers.h"
#include "ui_driving.h"

#include <functional>

namespace grouptest {

// The groups page reached from HOME's buttons (on its nearby page), or null when it is not there.
inline GroupTabViewController* openGroupsPage(UIWindow* window, FYMainViewController* home)
{
    auto* share = home ? qobject_cast<ShareViewController*>(home->shareListController()) : nullptr;
    if (!share)
        return nullptr;
    uitest::tap(home->btnBuddyList());
    uitest::tap(home->btnShare());
    uitest::tap(share->btnFamily());
    window->layoutTreeIfNeeded();
    return qobject_cast<GroupTabViewController*>(share->groupController());
}

// The groups page on its "我的群" page, or null.
inline GroupTabViewController* openOwnGroups(UIWindow* window, FYMainViewController* home)
{
    GroupTabViewController* tab = openGroupsPage(window, home);
    if (tab) {
        uitest::tap(tab->btnGroupMine());
        window->layoutTreeIfNeeded();
    }
    return tab;
}

// EDITOR's field on screen (the one-line or the several-line one) emptied and TEXT typed into it; not saved.
inline void typeIntoEditor(SettingAcctDetailVController* editor, const QString& text)
{
    if (editor->multiview() && !editor->multiview()->isHidden()) {
        uitest::type(editor->txtMultiValue(), text);
    } else {
        editor->textValue()->setText(QString());
        uitest::type(editor->textValue(), text);
    }
}

// The album picker's stand-in, handing out one plain picture of COLOUR, set for the group screens while it lives.
struct AlbumStandIn {
    explicit AlbumStandIn(Qt::GlobalColor colour)
    {
        picker.next = QImage(640, 480, QImage::Format_RGB32);
        picker.next.fill(colour);
        OLSetGroupImagePicker(&picker);
    }
    ~AlbumStandIn() { OLSetGroupImagePicker(nullptr); }
    AlbumStandIn(const AlbumStandIn&) = delete;
    AlbumStandIn& operator=(const AlbumStandIn&) = delete;
    OLScriptedImagePicker picker;
};

// The picture row FIND answers tapped, and "从手机相册选择" chosen in the sheet that comes up.
inline void choosePictureFromAlbum(const std::function<UIView*()>& find)
{
    uitest::tapFound(find);
    const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_EQ(sheets.size(), 1);
    uitest::tapSheetButton(sheets.first(), QStringLiteral("从手机相册选择"));
}

// The row of LIST whose group passes TEST, or null.
inline GroupListCell* rowWhere(GroupListVController* list, const std::function<bool(const OLGroup&)>& test)
{
    for (NSInteger row = 0; row < list->tableView()->numberOfRowsInSection(0); ++row)
        if (auto* c = qobject_cast<GroupListCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            c && c->group() && test(*c->group()))
            return c;
    return nullptr;
}

} // namespace grouptest
