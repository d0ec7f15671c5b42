/*
 * Supplies the group forms with rows, limit texts and picture views as free functions. They keep
 * no state of their own; rows waiting to be shown are held by the table, in a hidden child view. A
 * form can make its rows with OLGroupValueCell and find them by tag with OLGroupCellWithTag. For a
 * picture row it calls OLGroupPictureView, then OLGroupPlacePicture for the frame and
 * OLGroupShowPicture for the image.
 */
#include "GroupPages.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Common/UIImageView+Indicator.h"
#include "Group/GroupStyle.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLLibUtils.h"

#include <QPointer>
#include <QUrl>

using namespace GroupStyle;

UITableViewCell* OLGroupValueCell(UITableView* table, const QString& title, int tag)
{
    // Found by object name among the table's direct children, so the second row and later ones
    // share the view the first one made.
    UIView* parking = table->findChild<UIView*>(QStringLiteral("groupRowsParking"), Qt::FindDirectChildrenOnly);
    if (!parking) {
        parking = new UIView(CGRectZero);
        parking->setObjectName(QStringLiteral("groupRowsParking"));
        parking->setHidden(true);
        table->addSubview(parking);
    }
    auto* cell = new UITableViewCell(UITableViewCellStyleValue1, QStringLiteral("groupRow ") + title);
    cell->setOwnedByTable(false);
    parking->addSubview(cell);
    cell->setTag(tag);
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(pageFont());
    cell->detailTextLabel()->setFont(rowDescriptionFont());
    cell->detailTextLabel()->setTextColor(rowDescription());
    return cell;
}

QString OLGroupGenderLimitText(qint64 genderForbid)
{
    if (genderForbid == 1)
        return QStringLiteral("仅男性可见该群");
    if (genderForbid == 0)
        return QStringLiteral("仅女性可见该群");
    return QStringLiteral("全部可见");
}

// Matches the literals of OLGroupGenderLimitText, so a text has to change in both. 1 goes out and
// back as 1; a value such as 5 shows as no limit and comes back as -1.
qint64 OLGroupGenderLimitOf(const QString& text)
{
    if (text == QStringLiteral("仅女性可见该群"))
        return 0;
    if (text == QStringLiteral("仅男性可见该群"))
        return 1;
    return -1;
}

QString OLGroupAreaText(const QString& code) { return OLLibUtils::getAreaStringBycode(code); }

void OLGroupSayError(UIViewController* screen, const OLAsyncResult& result)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && screen && !result.successed() && result.error())
        app->showAlert(screen, result.error().getDescription());
}

void OLGroupAreaChosen(UIViewController* screen, const QString& code)
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr own = accounts ? accounts->account() : nullptr;
    if (!own || !own->areaCode().isEmpty())
        return;
    QPointer<UIViewController> self(screen);
    // One closure reports both the later answer and a request refused at once. If the screen is
    // gone it passes null, which OLGroupSayError ignores.
    const auto said = [self](const OLAsyncResult& r) { OLGroupSayError(self, r); };
    OLError error;
    if (!accounts->asyncModifyAccountDetail(OLAccountItemAreaCode, code, OLAsyncCallback(said), &error))
        said(OLAsyncResult::failure(error));
}

UITableViewCell* OLGroupCellWithTag(const QList<UITableViewCell*>& cells, int tag)
{
    for (UITableViewCell* c : cells)
        if (c->tag() == tag)
            return c;
    return nullptr;
}

UIImageView* OLGroupPictureView(UITableViewCell* row)
{
    auto* picture = new UIImageView(CGRectZero);
    // Half the side makes a circle at the size OLGroupPlacePicture sets; until that call the frame
    // is empty.
    picture->layer()->setCornerRadius(kFormPicture / 2);
    picture->setClipsToBounds(true);
    picture->layer()->setBorderColor(formPictureBorder());
    picture->layer()->setBorderWidth(OLSpacing::kHairline);
    picture->setObjectName(QStringLiteral("groupPicture"));
    row->contentView()->addSubview(picture);
    return picture;
}

void OLGroupPlacePicture(UIImageView* picture)
{
    // Measured from the screen width, so it has to be called again when that changes.
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    picture->setFrame(CGRect(w - kFormPictureRight - kFormPicture, (kFormPictureRow - kFormPicture) / 2, kFormPicture, kFormPicture));
}

void OLGroupShowPicture(UIImageView* view, const QString& address)
{
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("contacthead_male_default"));
    if (address.isEmpty())
        view->setImage(placeholder);
    else
        setImageWithURL(view, QUrl(address), placeholder, UIActivityIndicatorViewStyleGray);
}
