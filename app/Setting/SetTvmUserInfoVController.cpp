/*
 * Shows the stored account in a static table and carries each edit from a separate editor page
 * back to the account manager. A tapped row goes through settingStart to the editor, whose answer
 * comes in at settingFinished; send passes the value on and CBSetting settles the outcome. Between
 * those two steps m_typed holds the edited texts, and showAccount lays them over whatever record
 * is stored. The portrait takes its own path: action sheet, picker, scaling, temporary PNG,
 * upload, then a new fetch of the record. The rows have to be built before showAccount runs,
 * because it uses their labels without checking them.
 */
#include "SetTvmUserInfoVController.h"

#include "Common/OLStyle.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLBIData.h"
#include "Setting/OLImagePickerController.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QUuid>

namespace {

// Hands the picked square to the page and closes the picker; lives as long as the picker.
class PickedToPage : public OLImagePickerDelegate {
public:
    PickedToPage(UIViewController* over, std::function<void(const UIImage&)> picked)
        : m_over(over), m_picked(std::move(picked))
    {
    }
    // The callback is copied and the picker closed first, so the page receives the picture after
    // the dismissal has been asked for.
    void imagePickerControllerDidFinishPickingImage(OLImagePickerController*, const UIImage& image) override
    {
        const auto picked = m_picked; // the dismissal below deletes this
        close();
        picked(image);
    }
    void imagePickerControllerDidCancel(OLImagePickerController*) override { close(); }

private:
    void close()
    {
        // The page's navigation controller presented the picker, so the same one dismisses it. The
        // QPointer is null once the page is destroyed, and then nothing is dismissed through it.
        if (m_over && m_over->navigationController())
            m_over->navigationController()->dismissViewControllerAnimated(true);
    }
    QPointer<UIViewController> m_over;
    std::function<void(const UIImage&)> m_picked;
};

// The desktop's picker: the camera or the newest picture of the Pictures folder, squared, presented over the page.
bool desktopPicker(UIViewController* over, int source, bool front, std::function<void(const UIImage&)> picked)
{
    // Source 0 is the camera; any other value means the photo library.
    const auto type = source == 0 ? OLImagePickerController::SourceTypeCamera : OLImagePickerController::SourceTypePhotoLibrary;
    // These checks come before anything is allocated or shown, so false means that no picker
    // exists and the picked callback will not be called.
    if (!over || !over->navigationController() || !OLImagePickerController::isSourceTypeAvailable(type))
        return false;
    auto* p = new OLImagePickerController(type);
    p->setFrontCamera(front);
    p->setAllowsEditing(true);
    auto* adapter = new PickedToPage(over, std::move(picked));
    p->setDelegate(adapter);
    // The adapter is freed by the picker's destroyed signal. That fires after the picker's own
    // destructor has run, so the delegate is still there for any call the picker makes before
    // then.
    QObject::connect(p, &QObject::destroyed, [adapter] { delete adapter; });
    over->navigationController()->presentViewController(p, true);
    return true;
}

// One picker function serves every instance of the page. Returning a reference lets setImagePicker
// replace it in place, and the local static is set to the desktop picker on first use.
SetTvmUserInfoVController::ImagePicker& picker()
{
    static SetTvmUserInfoVController::ImagePicker p = &desktopPicker;
    return p;
}

// Ties an editor key to a storyboard scene. Several keys share one scene, which is why
// settingStart also hands the key itself to the editor.
struct EditorKey {
    const char* key;
    const char* scene;
};
// The editor scene of each key, in the "Setting" storyboard.
const EditorKey kEditors[] = {
    {"CName", "SetEditText"}, {"CSign", "SetEditText"},      {"CGender", "SetEditMulti"}, {"CProv", "SetEditMulti"},
    {"CJob", "SetEditText"},  {"CBirthday", "SetEditBirth"}, {"CMyWeixin", "SetEditText"},
};

// An unknown key gives an empty string, which settingStart takes as having no editor to open.
QString sceneOf(const QString& key)
{
    for (const EditorKey& e : kEditors)
        if (key == QLatin1String(e.key))
            return QLatin1String(e.scene);
    return {};
}

// 1 and 0 are the two stored choices; any other number, −1 included, reads as unset.
// settingFinished turns the text back into 1 or 0, so the two places must keep the same wording.
QString genderText(int gender)
{
    return gender == 1 ? QStringLiteral("男") : gender == 0 ? QStringLiteral("女") : QStringLiteral("未设置");
}

} // namespace

void SetTvmUserInfoVController::setImagePicker(ImagePicker p) { picker() = p ? std::move(p) : ImagePicker(&desktopPicker); }

SetTvmUserInfoVController::SetTvmUserInfoVController() : SettingStaticTableController(UITableViewStyleGrouped) {}

void SetTvmUserInfoVController::viewDidLoad()
{
    SettingStaticTableController::viewDidLoad();
    setTitle(QStringLiteral("个人资料"));
    initBackButton(this);
    // Builds a row and stores its value label through the pointer. The label members are thus
    // filled in while the argument of setRows is being put together.
    const auto row = [](NSInteger tag, const QString& title, UILabel** label) {
        UITableViewCell* cell = OLSettingRow(tag, title);
        *label = OLSettingRowValue(cell);
        return cell;
    };
    UITableViewCell* portraitRow = OLSettingRow(kPortrait, QStringLiteral("头像"), nullptr, 80);
    // 10 above, 60 of picture and 10 below make up the 80 given to the row. The flexible left
    // margin keeps the picture at its distance from the right edge when the row widens.
    m_portraitView = new UIImageView(CGRect(225, 10, 60, 60));
    m_portraitView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    // An image view ignores touches by default, so the tap recognizer would not fire without this.
    m_portraitView->setUserInteractionEnabled(true);
    m_portraitView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { tapChangeHeadImage(); }));
    portraitRow->contentView()->addSubview(m_portraitView);
    // Tag 0 matches no case in the selection switch, so a tap on the number opens no editor.
    UITableViewCell* number = OLSettingRow(0, QStringLiteral("托维玛号"), new UIView(CGRectZero));
    m_lbNumber = OLSettingRowValue(number);
    setRows({{{}, {}, {portraitRow, row(kName, QStringLiteral("名字"), &m_lbName), number,
                       row(kSign, QStringLiteral("个性签名"), &m_lblSign)}},
             {QStringLiteral("基本资料"), {}, {row(kGender, QStringLiteral("性别"), &m_lblGender),
                                             row(kArea, QStringLiteral("地区"), &m_lblCity),
                                             row(kJob, QStringLiteral("职业"), &m_lbJob),
                                             row(kBirthday, QStringLiteral("生日"), &m_lblBirthday),
                                             row(kAge, QStringLiteral("年龄"), &m_lbage),
                                             row(kStar, QStringLiteral("星座"), &m_lbStar)}},
             {{}, {}, {row(kWeChat, QStringLiteral("微信号"), &m_lblMyWeixin)}}});
    // The stored account is shown at once, so the page is filled before the fetch below answers.
    showAccount();
    // Both handlers are attached before the fetch starts, so that its account-info event finds a
    // listener.
    OLSettingAttach(this, OLEventLoginStatusChanged, &SetTvmUserInfoVController::onLoginStatusChanged);
    OLSettingAttach(this, OLEventAccountInfoChanged, &SetTvmUserInfoVController::onAccountInfoChanged);
    // A fresher record arrives through the account-info event.
    if (OLAccountManager* m = OLSettingAccountManager())
        m->asyncGetAccountDetail(OLAsyncCallback(), nullptr);
}

void SetTvmUserInfoVController::viewWillAppear(bool animated)
{
    SettingStaticTableController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1014我（个人资料设置）页面"));
}

void SetTvmUserInfoVController::viewWillDisappear(bool animated)
{
    SettingStaticTableController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1014我（个人资料设置）页面"));
}

void SetTvmUserInfoVController::showAccount()
{
    const OLAccountPtr a = OLSettingAccount();
    const OLAccount empty;
    // Without an account an empty record stands in, and the lines below need no null checks; the
    // blank texts then become the placeholder.
    const OLAccount& account = a ? *a : empty;
    m_lbName->setText(account.name());
    m_lbNumber->setText(account.userId());
    OLSettingShowPortrait(m_portraitView, account.portrait(), -1);
    // The year alone decides whether there is a birthday. When it is empty, the age, the date and
    // the star sign are all left blank together.
    const bool hasBirthday = !account.birthYear().isEmpty();
    m_lbage->setText(hasBirthday ? QString::number(OLLibUtils::getAgeFromDate(account.birthYear().toInt(), account.birthMonth().toInt(),
                                                                              account.birthDay().toInt()))
                                 : QString());
    m_lblSign->setText(account.signature());
    m_lblMyWeixin->setText(account.weChat());
    m_lblGender->setText(genderText(account.gender()));
    m_lblCity->setText(OLLibUtils::getAreaStringBycode(account.areaCode()));
    m_lbJob->setText(account.job());
    m_lblBirthday->setText(hasBirthday ? QStringLiteral("%1-%2-%3").arg(account.birthYear(), account.birthMonth(), account.birthDay())
                                       : QString());
    // The sign follows the birthday shown beside it; the service's own is the fallback.
    m_lbStar->setText(hasBirthday ? OLLibUtils::getConstellationString(OLLibUtils::constellationOfBirthday(
                                        account.birthMonth(), account.birthDay(), account.constellation()))
                                  : QString());
    // The pending texts go on after the stored values, or they would be overwritten, and before
    // adjustlable, so that the colours match what is finally shown. Gender and birthday are not
    // kept in m_typed and therefore follow the record.
    for (auto it = m_typed.cbegin(); it != m_typed.cend(); ++it)
        if (UILabel* label = textLabel(it.key()))
            label->setText(it.value());
    // The account number is left out, so it gets no placeholder. The gender text is never empty
    // and so always takes the filled colour.
    for (UILabel* label : {m_lbName, m_lblSign, m_lblMyWeixin, m_lblGender, m_lblCity, m_lbJob, m_lblBirthday, m_lbStar, m_lbage})
        adjustlable(label);
    tableView()->reloadData();
}

// Two keys, CSign and CRemark, lead to the same item and the same label, so a lookup by item gives
// the same label whichever entry it meets first. Gender and birthday are absent because
// settingFinished converts them on its own.
const std::vector<SetTvmUserInfoVController::TextField>& SetTvmUserInfoVController::textFields()
{
    static const std::vector<TextField> fields = {
        {"CName", OLAccountItemRealName, &SetTvmUserInfoVController::m_lbName},
        {"CSign", OLAccountItemSign, &SetTvmUserInfoVController::m_lblSign},
        {"CRemark", OLAccountItemSign, &SetTvmUserInfoVController::m_lblSign},
        {"CProv", OLAccountItemAreaCode, &SetTvmUserInfoVController::m_lblCity},
        {"CJob", OLAccountItemJob, &SetTvmUserInfoVController::m_lbJob},
        {"CMyWeixin", OLAccountItemWeChat, &SetTvmUserInfoVController::m_lblMyWeixin},
    };
    return fields;
}

UILabel* SetTvmUserInfoVController::textLabel(int item) const
{
    for (const TextField& f : textFields())
        if (f.item == item)
            return this->*(f.label);
    return nullptr;
}

// The placeholder itself counts as empty. Calling this again on a label that already reads "无"
// therefore keeps the empty colour instead of treating the placeholder as a value.
void SetTvmUserInfoVController::adjustlable(UILabel* label)
{
    if (!label->text().isEmpty() && label->text() != QStringLiteral("无")) {
        label->setTextColor(SettingStyle::valueFilled());
        return;
    }
    label->setText(QStringLiteral("无"));
    label->setTextColor(SettingStyle::valueEmpty());
}

void SetTvmUserInfoVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    const UITableViewCell* cell = staticCellAt(indexPath);
    const OLAccountPtr account = OLSettingAccount();
    if (!cell)
        return;
    switch (cell->tag()) {
    case kPortrait:
        OLAnalyticsEvent(QStringLiteral("E1082"));
        showPicOperations(0);
        break;
    case kName:
        OLAnalyticsEvent(QStringLiteral("E1086"));
        // The stored name is passed rather than the label's text, because the label may hold the
        // placeholder.
        settingStart(QStringLiteral("CName"), account ? account->name() : QString());
        break;
    case kSign:
        OLAnalyticsEvent(QStringLiteral("E1089"));
        settingStart(QStringLiteral("CSign"), account ? account->signature() : QString());
        break;
    case kGender:
        OLAnalyticsEvent(QStringLiteral("E1092"));
        // Only −1 lets the editor open; 0 and 1 are final choices and bring up a toast instead.
        // Without an account the check is passed over.
        if (account && account->gender() != -1) {
            makeToast(view(), QStringLiteral("此项不允许修改"), 1.5, QStringLiteral("center"));
            return;
        }
        settingStart(QStringLiteral("CGender"), m_lblGender->text());
        break;
    case kArea:
        OLAnalyticsEvent(QStringLiteral("E1132"));
        // The editor receives the area code, while the label shows the area's name made from it.
        settingStart(QStringLiteral("CProv"), account ? account->areaCode() : QString());
        break;
    case kJob:
        OLAnalyticsEvent(QStringLiteral("E1133"));
        settingStart(QStringLiteral("CJob"), account ? account->job() : QString());
        break;
    // Age and star sign are derived from the birthday, so all three rows open the birthday editor.
    case kBirthday:
    case kAge:
    case kStar:
        OLAnalyticsEvent(QStringLiteral("E1134"));
        settingStart(QStringLiteral("CBirthday"), m_lblBirthday->text());
        break;
    case kWeChat:
        settingStart(QStringLiteral("CMyWeixin"), account ? account->weChat() : QString());
        break;
    default:
        break;
    }
}

void SetTvmUserInfoVController::settingStart(const QString& key, const QString& value)
{
    OrvaleFaceAppDelegate* app = OLSettingDelegate();
    // The application's own storyboard is used when there is a delegate; otherwise the board is
    // loaded by name.
    UIStoryboardPtr board = app ? app->settingStory() : UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    const QString scene = sceneOf(key);
    UIViewController* editor = board && !scene.isEmpty() ? board->instantiateViewControllerWithIdentifier(scene) : nullptr;
    if (!editor || !navigationController())
        return;
    // The editor is filled through Qt properties found by name, so this page needs none of the
    // editor classes. The three names must match what the editors read, and they are set before
    // the push so that the values are in place when the page appears.
    editor->setProperty("cType", key);
    editor->setProperty("cValue", value);
    editor->setProperty("delegate", QVariant::fromValue<QObject*>(this));
    navigationController()->pushViewController(editor, true);
}

// Starts one change and has its answer delivered to CBSetting with the item as context. When there
// is no manager, or it refuses to start, a failure with the same context is built and handled at
// once, so both kinds of failure end in the same place. CBSetting may therefore run before send
// returns.
void SetTvmUserInfoVController::send(int item, const QVariant& value)
{
    OLAccountManager* m = OLSettingAccountManager();
    OLError error;
    if (!m || !m->asyncModifyAccountDetail(item, value, OLAsyncCallback(this, &SetTvmUserInfoVController::CBSetting, item), &error)) {
        OLAsyncResult r = OLAsyncResult::failure(error);
        r.setContext(item);
        CBSetting(r);
    }
}

void SetTvmUserInfoVController::settingFinished(const QString& key, const QString& value)
{
    for (const TextField& t : textFields()) {
        if (key != QLatin1String(t.key))
            continue;
        UILabel* label = this->*(t.label);
        // An area arrives as a code and is shown by name, while the code is what gets sent. Other
        // texts are shown and sent alike.
        label->setText(t.item == OLAccountItemAreaCode ? OLLibUtils::getAreaStringBycode(value) : value);
        // This must come before send, which can fail at once and have CBSetting remove the entry;
        // inserted later, a refused text would stay. It also precedes adjustlable, so a cleared
        // signature is remembered as an empty text and not as "无".
        m_typed.insert(t.item, label->text());
        adjustlable(label);
        tableView()->reloadData();
        send(t.item, value);
        return;
    }
    if (key == QLatin1String("CBirthday")) {
        m_lblBirthday->setText(value);
        tableView()->reloadData();
        // The editor's text must be a full date such as 1990-05-03; anything that does not parse
        // takes the branch below.
        const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) {
            // Nothing can be sent: say so and put the stored birthday back.
            send(OLAccountItemBirthYear, date);
            return;
        }
        // The service keeps the year, the month and the day as three fields.
        send(OLAccountItemBirthYear, date);
        // Each call carries the whole date and differs only in the item, so one birthday edit
        // brings three separate answers to CBSetting.
        send(OLAccountItemBirthMonth, date);
        send(OLAccountItemBirthDay, date);
        // Age and star sign are not sent as items; both are worked out here from the new date.
        m_lbStar->setText(OLLibUtils::getConstellationString(OLLibUtils::convertDateToConstel(date)));
        m_lbage->setText(QString::number(OLLibUtils::getAgeFromDate(date)));
        adjustlable(m_lbStar);
        adjustlable(m_lbage);
    } else if (key == QLatin1String("CGender")) {
        m_lblGender->setText(value);
        tableView()->reloadData();
        // Any text other than "男" is sent as 0, the value genderText shows as "女".
        send(OLAccountItemGender, value == QStringLiteral("男") ? 1 : 0);
    }
}

void SetTvmUserInfoVController::CBSetting(const OLAsyncResult& result)
{
    // A text the service took, or refused, is the record's to show from now on; one a lost connection stopped
    // stays typed, for the next try.
    const bool lost = !result.successed() && result.error().code() == OLErrorCodeNetwork;
    // The entry has to go before showAccount below, which would otherwise lay the refused text
    // over the stored one again. For gender and birthday items there is no entry and the removal
    // does nothing.
    if (result.context().isValid() && !lost)
        m_typed.remove(result.context().toInt());
    // Nothing needs redrawing on success, since settingFinished has already put the new value in
    // the label.
    if (result.successed())
        return;
    auto* alert = new UIAlertView(QString(), result.error().getDescription(), nullptr, QStringLiteral("确定"));
    alert->show();
    // A refusal puts the stored values back.
    if (!lost)
        showAccount();
}

void SetTvmUserInfoVController::tapChangeHeadImage()
{
    const OLAccountPtr account = OLSettingAccount();
    if (!account || account->portrait().isEmpty() || !OLSettingDelegate())
        return;
    QString full = account->portrait();
    // Only the marker in the address changes: "a_tel_s.png" becomes "a_src.png". An address
    // without the marker is passed on as it is.
    full.replace(QLatin1String("_tel_s"), QLatin1String("_src"));
    OLSettingDelegate()->showPicture(this, full);
}

void SetTvmUserInfoVController::showPicOperations(int mode)
{
    // The sheet answers later, so the mode is kept until then. Mode 0 asks for the front camera
    // and sends the chosen picture to the portrait upload.
    m_photoPickMode = mode;
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("拍照"), QStringLiteral("从手机相册选择")});
    sheet->setTag(kTagPhotoSheet);
    // The window is preferred as host so that the sheet is not confined to the table; the page's
    // own view serves while it is in no window.
    UIView* host = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    sheet->showInView(host);
}

void SetTvmUserInfoVController::actionSheetDidDismissWithButtonIndex(UIActionSheet* sheet, NSInteger index)
{
    if (sheet->tag() != kTagPhotoSheet)
        return;
    // The two choices are 0 and 1 and cancel follows as 2; a negative index means the sheet went
    // away without a button.
    if (index == 2 || index < 0) {
        OLAnalyticsEvent(QStringLiteral("E1085"));
        return;
    }
    const bool camera = index == 0;
    OLAnalyticsEvent(camera ? QStringLiteral("E1083") : QStringLiteral("E1084"));
    OLBIReportEvent(QStringLiteral("PERSONAL_PAGE"), camera ? QStringLiteral("E029") : QStringLiteral("E030"));
    // The picker can outlive this page, so its callback holds a guarded pointer and drops the
    // picture when the page is gone.
    QPointer<SetTvmUserInfoVController> guard(this);
    const bool shown = picker() && picker()(this, camera ? 0 : 1, m_photoPickMode == 0, [guard](const UIImage& image) {
                           if (guard)
                               guard->imagePickerControllerDidFinishPickingImage(image);
                       });
    // False means the source could not be opened, so the user is told to check the photo
    // permission.
    if (!shown) {
        auto* alert = new UIAlertView(QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"), QString(), nullptr, QStringLiteral("确定"));
        alert->show();
        return;
    }
    m_picking = true;
}

// A 200 by 300 picture is returned unchanged, while 640 by 640 is drawn into 320 by 320. The
// target is always square, so a 640 by 480 picture would be squeezed; the proportions hold because
// the picker delivers squares.
UIImage SetTvmUserInfoVController::imageWithImage(const UIImage& image)
{
    const CGSize size = image.size();
    if (size.width() < kUploadSide && size.height() < kUploadSide)
        return image;
    const int side = int(kUploadSide);
    QPixmap square(side, side);
    // A new pixmap has undefined contents, and transparent parts of the picture would let them
    // through; they come out white instead.
    square.fill(Qt::white);
    QPainter p(&square);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, side, side), image.pixmap());
    // Painting must be finished before the pixmap is handed to another object.
    p.end();
    return UIImage(square);
}

void SetTvmUserInfoVController::imagePickerControllerDidFinishPickingImage(const UIImage& picked)
{
    m_picking = false;
    const UIImage image = imageWithImage(picked);
    // The portrait upload declares a PNG picture, so the file is one.
    const QString path = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    // The picture is encoded from the reduced image, so the file matches what the page will show.
    const QByteArray data = UIImagePNGRepresentation(image);
    QFile file(path);
    // A write that takes fewer bytes than the encoded picture counts as a failure too, so a
    // truncated file is not uploaded.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        if (OrvaleFaceAppDelegate* app = OLSettingDelegate())
            app->showAlert(this, QStringLiteral("保存图片失败"));
        return;
    }
    // Closing flushes buffered bytes, so the whole picture is on disk before the upload reads it
    // by path.
    file.close();
    if (m_photoPickMode == 0)
        PhotoPickedModify(image, path);
}

void SetTvmUserInfoVController::PhotoPickedModify(const UIImage& image, const QString& path)
{
    // The new portrait shows at once, ahead of the service's answer.
    m_portraitView->setImage(image);
    // The file was written only to be uploaded: it goes once the service has answered, whether this screen is still
    // there or not, or at once when the upload does not start.
    const QPointer<SetTvmUserInfoVController> self(this);
    // The path and a guarded pointer are captured by value, so the callback does not depend on the
    // page for cleaning up.
    const OLAsyncCallback answered([self, path](const OLAsyncResult& result) {
        QFile::remove(path);
        if (self)
            self->cbModifyProtrait(result);
    });
    OLAccountManager* m = OLSettingAccountManager();
    if (!m || !m->asyncModifyCustomPortrait(path, answered, nullptr))
        QFile::remove(path);
}

// The fetch takes no callback: the new record comes back as an account-info event, and
// onAccountInfoChanged redraws the page.
void SetTvmUserInfoVController::cbModifyProtrait(const OLAsyncResult& result)
{
    // The upload does not change the stored account: fetch it again so that it names the new portrait.
    if (OLAccountManager* m = OLSettingAccountManager(); m && result.successed())
        m->asyncGetAccountDetail(OLAsyncCallback(), nullptr);
}

void SetTvmUserInfoVController::onAccountInfoChanged(const OLNotification& n)
{
    // A failed fetch, or an event without a result, leaves the labels as they are.
    if (n.object() && n.object()->successed())
        showAccount();
}
