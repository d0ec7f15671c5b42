/*
 * Runs three editor pages for a single profile value: typed text or a date, a choice from a list,
 * and a birthday shown with age and constellation. The opener sets the key m_cType, the old value
 * and the delegate before the page loads, because the key decides title, limits and layout in
 * viewDidLoad. Saving hands key and value to the delegate through OLEditorFinished and then leaves
 * the page, while the back button leaves without reporting. A city takes two list pages: the
 * province page acts as the delegate of the city page and passes its answer on.
 */
#include "SettingEditControllers.h"

#include "Common/OLStyle.h"
#include "Helper/OLAreaHelper.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLLibUtils.h"

#include <QLocale>
#include <QTimeZone>

namespace {

const QString kName = QStringLiteral("CName");
const QString kSign = QStringLiteral("CSign");
const QString kRemark = QStringLiteral("CRemark");
const QString kJob = QStringLiteral("CJob");
const QString kCompany = QStringLiteral("CCompany");
const QString kSchool = QStringLiteral("CSchool");
const QString kWeixin = QStringLiteral("CMyWeixin");
const QString kBirthday = QStringLiteral("CBirthday");
const QString kActivityTime = QStringLiteral("CTypeActivityTime");
const QString kGender = QStringLiteral("CGender");
const QString kMarital = QStringLiteral("CMarital");
const QString kGenderLimit = QStringLiteral("CGenderLimit");
const QString kProv = QStringLiteral("CProv");
const QString kCitys = QStringLiteral("CCitys");

const UIColor kBorder = SettingStyle::editorBorder();

void showAlert(UIViewController* caller, const QString& message)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(caller, message);
    else
        (new UIAlertView(QString(), message, nullptr, QStringLiteral("确定")))->show();
}

void popEditor(UIViewController* vc)
{
    if (vc->navigationController())
        vc->navigationController()->popViewControllerAnimated(true);
}

void addSaveButton(UIViewController* vc, std::function<void()> save)
{
    // The save closures given by the pages capture their page as a raw pointer, so the button must
    // not fire once that page is gone.
    vc->navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("保存"), UIBarButtonItemStylePlain, vc, [save = std::move(save)](UIBarButtonItem*) { save(); }));
}

// 1 January 1900, the earliest birthday.
QDateTime earliestBirthday() { return QDateTime(QDate(1900, 1, 1), QTime(0, 0)); }

// The date in TEXT (also with month and day of one digit, as the profile shows them), or now.
QDateTime readDate(const QString& text, const QString& format)
{
    const QLocale zh(QStringLiteral("zh_CN"));
    // The strict format is tried first. "1990-3-7" fails "yyyy-MM-dd" and is then read with
    // "yyyy-M-d". The replacement works on a copy of the format and is case-sensitive, so the
    // minutes "mm" of an activity time stay two digits.
    QDateTime d = zh.toDateTime(text, format);
    if (!d.isValid())
        d = zh.toDateTime(text, QString(format).replace(QLatin1String("MM"), QLatin1String("M")).replace(QLatin1String("dd"), QLatin1String("d")));
    return d.isValid() ? d : QDateTime::currentDateTime();
}

} // namespace

void OLEditorFinished(QObject* delegate, const QString& key, const QString& value)
{
    // The cast finds the interface on whatever object was set as delegate. With a null delegate,
    // or one that does not implement it, the value is dropped silently and the editor still
    // closes.
    if (auto* d = dynamic_cast<AccSettingDelegate*>(delegate))
        d->settingFinished(key, value);
}

// --- text

QString SettingAcctDetailVController::dateFormatFor(const QString& key)
{
    return key == kActivityTime ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd");
}

QDateTime SettingAcctDetailVController::clampBirthday(const QDateTime& chosen, const QDateTime& now)
{
    // A date in the future becomes the present moment and 31 December 1899 becomes 1 January 1900;
    // dates between the two limits pass unchanged. The birthday page uses this function too.
    if (chosen > now)
        return now;
    return chosen < earliestBirthday() ? earliestBirthday() : chosen;
}

QDateTime SettingAcctDetailVController::clampActivityTime(const QDateTime& chosen, const QDateTime& now)
{
    const qint64 n = now.toSecsSinceEpoch();
    // The earliest time is now. The latest is the start of the current UTC day plus 2678400
    // seconds, which is 31 days of 86400.
    const qint64 t = qBound(n, chosen.toSecsSinceEpoch(), n - n % 86400 + 2678400);
    // Rounds up to a quarter of an hour after dropping the seconds. Taking one minute off first
    // keeps a time already on a quarter in place: 10:15 counts as minute 614, falls to 600 and
    // comes back as 615, while 10:07 goes from 606 to 600 and ends at 10:15.
    const qint64 m = t / 60 - 1;
    return QDateTime::fromSecsSinceEpoch((m - m % 15) * 60 + 900, chosen.timeZone());
}

QString SettingAcctDetailVController::pageName() const
{
    // Keys without a page name here give an empty string, and the appear and disappear handlers
    // then report nothing. Both test the same key, so a page begun in the analytics is also ended.
    if (m_cType == kName)
        return QStringLiteral("P1011真实名字页面");
    if (m_cType == kSign)
        return QStringLiteral("P1012签名页面");
    if (m_cType == kJob)
        return QStringLiteral("P1020职业设置页面");
    if (m_cType == kRemark)
        return QStringLiteral("P1048备注页面");
    return QString();
}

void SettingAcctDetailVController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    initBackButton(this);
    addSaveButton(this, [this] { save(); });
    UIView* root = view();
    root->setBackgroundColor(OLPalette::groupedBackground());
    const CGFloat w = root->bounds().width() > 0 ? root->bounds().width() : 320;
    m_single = new UIView(CGRect(0, 15, w, 44));
    m_single->setBackgroundColor(OLPalette::background());
    m_single->layer()->setBorderWidth(1);
    m_single->layer()->setBorderColor(kBorder);
    m_single->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_textValue = new UITextField(CGRect(10, 0, w - 20, 44));
    m_textValue->setFont(OLType::font(OLType::kBody));
    m_textValue->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_single->addSubview(m_textValue);
    root->addSubview(m_single);
    // Lies in the same place as the single-line box, and one of the two is hidden. save() looks at
    // whether m_single is hidden to know which box holds the value, so that flag has to stay in
    // step with the key.
    m_multi = new UIView(CGRect(0, m_single->frame().y(), w, 120));
    m_multi->setBackgroundColor(OLPalette::background());
    m_multi->layer()->setBorderWidth(1);
    m_multi->layer()->setBorderColor(kBorder);
    m_multi->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_txtMultiValue = new UITextView(CGRect(6, 4, w - 12, 92));
    m_txtMultiValue->setFont(OLType::font(OLType::kBody));
    m_txtMultiValue->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_lbMulCount = new UILabel(CGRect(w - 60, 96, 50, 20));
    m_lbMulCount->setTextAlignment(NSTextAlignmentRight);
    m_lbMulCount->setFont(OLType::font(OLType::kCaption));
    m_lbMulCount->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_multi->addSubview(m_txtMultiValue);
    m_multi->addSubview(m_lbMulCount);
    m_multi->setHidden(true);
    root->addSubview(m_multi);
    m_textValue->setDelegate(this);
    m_txtMultiValue->setDelegate(this);
    // While this is true the text view holds nothing typed by the user, and any text it shows is
    // the grey placeholder. Code that reads the text view for its value must check the flag first.
    m_isEmpty = true;
    root->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));

    struct Row {
        const QString& key;
        const char16_t* title;
        const char16_t* placeholder;
    };
    static const Row rows[] = {
        {kName, u"真实姓名", u"使用真实姓名有助于亲友们知道你事谁"},
        {kRemark, u"备注", u"请输入备注名"},
        {kJob, u"职业", u"公务员、老师…"},
        {kCompany, u"公司", u"请输入您所在公司"},
        {kSchool, u"学校", u"请输入您的学校"},
        {kSegueMobileNumber, u"手机号", nullptr},
        {kWeixin, u"我的微信", u"请输入微信号码"},
        {kBirthday, u"生日", nullptr},
        {kActivityTime, u"活动时间", nullptr},
    };
    // The signature is the one key that uses the multi-line box. It returns early, so nothing
    // below fills the single-line field for it.
    if (m_cType == kSign) {
        setTitle(m_cTitle.isEmpty() ? QStringLiteral("个性签名") : m_cTitle);
        m_single->setHidden(true);
        m_multi->setHidden(false);
        m_txtMultiValue->setText(m_cValue);
        m_isEmpty = m_cValue.isEmpty();
        RefreshCount();
        return;
    }
    // Supplies the default title and hint by key. A null placeholder leaves the field without a
    // hint, and a key missing from the table gets no title here.
    for (const Row& r : rows)
        if (r.key == m_cType) {
            setTitle(QString::fromUtf16(r.title));
            if (r.placeholder)
                m_textValue->setPlaceholder(QString::fromUtf16(r.placeholder));
        }
    if (m_cType == kName) {
        // For the name the opener may replace both the title and the hint from the table, which is
        // why this comes after the loop.
        if (!m_cTitle.isEmpty())
            setTitle(m_cTitle);
        if (!m_cTint.isNull())
            m_textValue->setPlaceholder(m_cTint);
    }
    m_textValue->setText(m_cValue);
    if (m_cType == kBirthday || m_cType == kActivityTime) {
        // The field only displays the date; its text changes through the picker. Until the picker
        // reports a change it keeps m_cValue as given, so saving at once sends the old text back.
        m_textValue->setEnabled(false);
        const bool activity = m_cType == kActivityTime;
        const CGFloat h = activity ? 256 : 216;
        const CGFloat viewH = root->bounds().height() > 0 ? root->bounds().height() : 480;
        m_datePicker = new UIDatePicker(CGRect(0, viewH - h, w, h));
        m_datePicker->setDatePickerMode(activity ? UIDatePickerModeDateAndTime : UIDatePickerModeDate);
        m_datePicker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        // Set before the target is attached, so this starting date does not come back through
        // dateChanged and overwrite the field. A value that cannot be read starts the picker at
        // the present time.
        m_datePicker->setDate(readDate(m_cValue, dateFormatFor(m_cType)));
        m_datePicker->addTarget(this, &SettingAcctDetailVController::dateChanged, UIControlEventValueChanged);
        root->addSubview(m_datePicker);
    }
}

void SettingAcctDetailVController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    if (!pageName().isEmpty())
        OLAnalyticsBeginPage(pageName());
}

void SettingAcctDetailVController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    if (!pageName().isEmpty())
        OLAnalyticsEndPage(pageName());
}

void SettingAcctDetailVController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    static const QStringList typed = {kName, kRemark, kJob, kCompany, kSchool, kSegueMobileNumber};
    // These keys open with the field ready for typing. The WeChat field is not in the list and
    // waits for a tap, and the date fields are driven by the picker.
    if (typed.contains(m_cType)) {
        m_textValue->becomeFirstResponder();
    } else if (m_cType == kSign) {
        // An empty signature shows its hint as real text in the view, so it does not take the
        // focus: beginning to edit is what clears the hint.
        if (m_isEmpty) {
            m_txtMultiValue->setText(m_multiPlaceholder);
            m_txtMultiValue->setTextColor(UIColor::lightGrayColor());
        } else {
            m_txtMultiValue->becomeFirstResponder();
        }
    }
}

int SettingAcctDetailVController::getMaxLength() const
{
    // A positive limit from the opener wins over the defaults by key: 7 for a name or remark, 20
    // for a job and 30 for the rest. Both the typing check and save() use this number.
    if (m_cMaxNum > 0)
        return m_cMaxNum;
    if (m_cType == kName || m_cType == kRemark)
        return 7;
    return m_cType == kJob ? 20 : 30;
}

bool SettingAcctDetailVController::guard(const QString& current, const NSRange& range, const QString& text) const
{
    // Deleting one character is accepted even when the old value is already over the limit;
    // otherwise the user could not shorten it step by step.
    if (range.length == 1 && text.isEmpty())
        return true;
    // Counts the length after the edit. With a limit of 7 and 6 characters present, pasting 2
    // gives 8 and is refused, while replacing 2 selected characters with 3 gives 7 and is
    // accepted.
    return current.size() - range.length + text.size() <= getMaxLength();
}

bool SettingAcctDetailVController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    return guard(field->text(), range, text);
}

bool SettingAcctDetailVController::textViewShouldChangeTextInRange(UITextView* view, const NSRange& range, const QString& text)
{
    return guard(view->text(), range, text);
}

bool SettingAcctDetailVController::textViewShouldBeginEditing(UITextView* view)
{
    // The hint has to go before the first character arrives, or it would be counted by guard() and
    // saved as part of the signature.
    if (m_isEmpty) {
        view->setText(QString());
        view->setTextColor(UIColor::blackColor());
        m_isEmpty = false;
    }
    return true;
}

void SettingAcctDetailVController::textViewDidEndEditing(UITextView* view)
{
    if (!view->text().isEmpty())
        return;
    // Puts the hint back when the user leaves the view empty, and raises the flag again so that
    // save() and RefreshCount() do not take it for input.
    view->setText(m_multiPlaceholder);
    view->setTextColor(UIColor::lightGrayColor());
    m_isEmpty = true;
}

void SettingAcctDetailVController::RefreshCount()
{
    const int limit = m_cMaxNum >= 1 ? m_cMaxNum : m_cType == kRemark ? 7 : 30;
    // The hint counts as zero characters. With the default limit of 30, 24 typed characters leave
    // 6 and a grey number, 25 leave 5 and the bar tint, and 31 give -1 in red.
    const int remaining = limit - int(m_isEmpty ? 0 : m_txtMultiValue->text().size());
    m_lbMulCount->setText(QString::number(remaining));
    m_lbMulCount->setTextColor(remaining >= 6 ? UIColor::lightGrayColor() : remaining >= 0 ? OLPalette::barTint() : UIColor::redColor());
}

void SettingAcctDetailVController::save()
{
    QString value = m_textValue->text();
    if (m_single->isHidden())
        value = m_isEmpty ? QString(QLatin1String("")) : m_txtMultiValue->text();
    const int max = getMaxLength();
    QString problem;
    // The length is tested again because a value set by the opener never passed through guard().
    // An empty name is refused, whereas an empty remark is accepted; job, company and school go on
    // without a test.
    if (m_cType == kName) {
        if (value.isEmpty())
            problem = QStringLiteral("请输入名称");
        else if (value.size() > max)
            problem = QStringLiteral("输入%1个字以内的名称").arg(max);
    } else if (m_cType == kRemark) {
        if (value.size() > max)
            problem = QStringLiteral("输入%1个字以内的备注").arg(max);
        else
            OLAnalyticsEvent(QStringLiteral("E1246"));
    } else if (m_cType == kSign) {
        if (m_cMinNum >= 1 && value.size() < m_cMinNum)
            problem = QStringLiteral("输入内容不少于%1字").arg(m_cMinNum);
        else if (value.size() > max)
            problem = QStringLiteral("输入%1以内字数").arg(max);
    } else if (m_cType == kWeixin && value.isEmpty()) {
        problem = QStringLiteral("请输入微信号");
    }
    if (!problem.isEmpty()) {
        // The page stays open with its text, so the user can correct it and save again.
        showAlert(this, problem);
        return;
    }
    OLEditorFinished(m_delegate, m_cType, value);
    popEditor(this);
}

void SettingAcctDetailVController::dateChanged()
{
    if (!m_datePicker)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime d = m_datePicker->date();
    if (m_cType == kBirthday)
        d = clampBirthday(d, now);
    else if (m_cType == kActivityTime)
        d = clampActivityTime(d, now);
    else
        return;
    m_textValue->setText(QLocale(QStringLiteral("zh_CN")).toString(d, dateFormatFor(m_cType)));
    // Moves the wheel to the clamped date, and only when clamping changed something, so an
    // accepted choice does not set the picker again.
    if (d != m_datePicker->date())
        m_datePicker->setDate(d, true);
}

void SettingAcctDetailVController::headImageTapped()
{
    m_textValue->resignFirstResponder();
    m_txtMultiValue->resignFirstResponder();
}

void SettingAcctDetailVController::backBtnClicked() { popEditor(this); }

// --- choices

SettingAcctDetailTController::SettingAcctDetailTController() : BaseTableViewController(UITableViewStyleGrouped) {}

QString SettingAcctDetailTController::pageName() const
{
    if (m_cType == kGender)
        return QStringLiteral("P1013性别页面");
    return m_cType == kProv ? QStringLiteral("P1015选择城市页面") : QString();
}

QStringList SettingAcctDetailTController::choices() const
{
    // The texts are themselves the stored values: the chosen one is compared with m_cValue for the
    // checkmark and sent unchanged to the delegate. Rewording an entry therefore changes what is
    // saved and stops older values from matching.
    if (m_cType == kGender)
        return {QStringLiteral("男"), QStringLiteral("女")};
    if (m_cType == kMarital)
        return {QStringLiteral("单身"), QStringLiteral("恋爱中"), QStringLiteral("已婚")};
    if (m_cType == kGenderLimit)
        return {QStringLiteral("全部可见"), QStringLiteral("仅女性可见该群"), QStringLiteral("仅男性可见该群")};
    return {};
}

void SettingAcctDetailTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    addSaveButton(this, [this] { save(); });
    if (m_cType == kGender)
        setTitle(QStringLiteral("性别"));
    else if (m_cType == kProv || m_cType == kCitys)
        setTitle(QStringLiteral("城市"));
    else if (m_cType == kMarital)
        setTitle(QStringLiteral("情感"));
    if (!m_cTitle.isEmpty())
        setTitle(m_cTitle);
}

void SettingAcctDetailTController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    if (!pageName().isEmpty())
        OLAnalyticsBeginPage(pageName());
}

void SettingAcctDetailTController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    if (!pageName().isEmpty())
        OLAnalyticsEndPage(pageName());
}

NSInteger SettingAcctDetailTController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    if (m_cType == kProv)
        return OLAreaHelper::getInstance().provinceList().size();
    // A province code the helper does not know gives an empty list and so a table without rows.
    if (m_cType == kCitys)
        return OLAreaHelper::getInstance().cityListByProvince(m_cTag).value_or(QList<OLAreaPtr>()).size();
    return choices().size();
}

UITableViewCell* SettingAcctDetailTController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("cell"));
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("cell"));
    cell->textLabel()->setFont(OLType::font(OLType::kBody));
    const int row = int(indexPath.row());
    if (m_cType == kProv) {
        cell->textLabel()->setText(OLAreaHelper::getInstance().provinceList().value(row)->name());
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    } else if (m_cType == kCitys) {
        const OLAreaPtr city = OLAreaHelper::getInstance().cityListByProvince(m_cTag).value_or(QList<OLAreaPtr>()).value(row);
        cell->textLabel()->setText(city ? city->name() : QString());
        // Cells are reused, so the accessory is set in both cases; otherwise an old checkmark
        // would stay on another row. Cities are matched by code, not by the name shown.
        cell->setAccessoryType(city && city->code() == m_cValue ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    } else {
        const QString text = choices().value(row);
        cell->textLabel()->setText(text);
        cell->setAccessoryType(text == m_cValue ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    }
    return cell;
}

void SettingAcctDetailTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const int row = int(indexPath.row());
    if (m_cType == kProv) {
        const OLAreaPtr prov = OLAreaHelper::getInstance().provinceList().value(row);
        if (!prov || !navigationController())
            return;
        OLAnalyticsEvent(QStringLiteral("E1097"));
        m_currentProv = prov->code();
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
        UIViewController* cities = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("SetEditMulti")) : nullptr;
        if (!cities)
            return;
        // The new page must have its key, value and province before it is pushed, since its title
        // and rows depend on them. They go in by property name because the storyboard returns a
        // plain UIViewController.
        cities->setProperty("cType", kCitys);
        cities->setProperty("cValue", m_cValue);
        cities->setProperty("cTag", m_currentProv);
        // Makes this page the receiver of the chosen city, which arrives in settingFinished().
        cities->setProperty("delegate", QVariant::fromValue<QObject*>(this));
        navigationController()->pushViewController(cities, true);
        return;
    }
    if (m_cType == kCitys) {
        const OLAreaPtr city = OLAreaHelper::getInstance().cityListByProvince(m_cTag).value_or(QList<OLAreaPtr>()).value(row);
        // A tap on a city or a choice just changes the value held here and moves the checkmark.
        // The delegate hears of it when the user saves.
        if (city)
            m_cValue = city->code();
    } else if (row < choices().size()) {
        m_cValue = choices().at(row);
    }
    tableView->reloadData();
}

void SettingAcctDetailTController::save()
{
    if (m_cType == kGender) {
        // The sheet is shown in the key window and can outlast this page. The weak pointer turns
        // null when the page is destroyed, and the handler then does nothing.
        QPointer<SettingAcctDetailTController> self(this);
        auto* sheet = new UIActionSheet(QStringLiteral("性别设置成功后，将不允许再修改。请再确认一下性别是否正确"), nullptr,
                                        QStringLiteral("取消"), QStringLiteral("确认"));
        connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger index) {
            // Index 0 confirms; any other button leaves the page open with the choice unsaved.
            if (!self || index != 0)
                return;
            OLEditorFinished(self->m_delegate, kGender, self->m_cValue);
            popEditor(self);
        });
        sheet->showInView(UIApplication::sharedApplication()->keyWindow());
        return;
    }
    if (m_cType == kProv || m_cType == kMarital || m_cType == kGenderLimit) {
        OLEditorFinished(m_delegate, m_cType, m_cValue);
        popEditor(this);
        return;
    }
    if (m_cType == kCitys) {
        // This reaches the province page first, which reports to its own delegate before either
        // page is popped.
        OLEditorFinished(m_delegate, kCitys, m_cValue);
        // Back past the province list to its opener.
        if (UINavigationController* nav = navigationController()) {
            // The third entry from the end is the opener: with five pages on the stack, 5 - 3 = 2
            // picks the one below the province and city lists. The lower bound of 0 keeps the
            // index from going negative on a shorter stack.
            const QList<UIViewController*> stack = nav->viewControllers();
            nav->popToViewController(stack.at(qMax<qsizetype>(0, stack.size() - 3)), true);
        }
    }
}

void SettingAcctDetailTController::settingFinished(const QString& key, const QString& value)
{
    if (key != kCitys)
        return;
    // Remembers the city code and passes it on under this page's own key, so the opener of the
    // province list receives the city code with the province key.
    m_cValue = value;
    OLEditorFinished(m_delegate, m_cType, value);
}

void SettingAcctDetailTController::backBtnClicked() { popEditor(this); }

// --- birthday

SettingAcctDetailBController::SettingAcctDetailBController() : BaseTableViewController(UITableViewStyleGrouped) {}

void SettingAcctDetailBController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    addSaveButton(this, [this] { save(); });
    // For any other key the page stays without header and picker, and save() returns at once.
    if (m_cType != kBirthday)
        return;
    setTitle(QStringLiteral("生日"));
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    auto* header = new UIView(CGRect(0, 0, w, 90));
    m_navTitle = new UILabel(CGRect(OLSpacing::kMargin, 10, 120, 30));
    m_navTitle->setText(QStringLiteral("生日"));
    m_navTitle->setFont(OLType::font(OLType::kBody));
    // The offset w - 320 shifts both labels right on wider screens: at a width of 375 the
    // constellation label starts at 150 + 55 = 205.
    m_lbAge = new UILabel(CGRect(OLSpacing::kMargin + (w - 320), 46, 120, 30));
    m_lbStar = new UILabel(CGRect(150 + (w - 320), 46, 150, 30));
    for (UILabel* l : {m_lbAge, m_lbStar}) {
        l->setFont(OLType::font(OLType::kBody));
        l->setTextColor(OLPalette::textSecondary());
        header->addSubview(l);
    }
    header->addSubview(m_navTitle);
    tableView()->setTableHeaderView(header);
    m_datePicker = new UIDatePicker(CGRect(0, 0, w, 216));
    m_datePicker->setDatePickerMode(UIDatePickerModeDate);
    tableView()->setTableFooterView(m_datePicker);
    const QDateTime date = readDate(m_cValue, QStringLiteral("yyyy-MM-dd"));
    m_datePicker->setDate(date);
    m_datePicker->addTarget(this, &SettingAcctDetailBController::dateChanged, UIControlEventValueChanged);
    // Called directly because the picker's target is attached after its date was set. It writes to
    // both labels, so they must exist by now.
    ShowPickerDate(date);
}

void SettingAcctDetailBController::ShowPickerDate(const QDateTime& date)
{
    m_lbStar->setText(OLLibUtils::getConstellationString(OLLibUtils::convertDateToConstel(date.date())));
    m_lbAge->setText(QStringLiteral("%1岁").arg(OLLibUtils::getAgeFromDate(date.date())));
    tableView()->reloadData();
}

void SettingAcctDetailBController::dateChanged()
{
    // The labels show the clamped date, and the picker is moved to it as well, because save()
    // reads the picker and not the labels.
    const QDateTime d = SettingAcctDetailVController::clampBirthday(m_datePicker->date(), QDateTime::currentDateTime());
    ShowPickerDate(d);
    if (d != m_datePicker->date())
        m_datePicker->setDate(d, true);
}

void SettingAcctDetailBController::save()
{
    if (m_cType != kBirthday || !m_datePicker)
        return;
    OLAnalyticsEvent(QStringLiteral("E1135"));
    // The date is sent even if the wheel was never turned, so a value that could not be read is
    // saved as the current day that readDate() put in its place.
    OLEditorFinished(m_delegate, kBirthday, m_datePicker->date().toString(QStringLiteral("yyyy-MM-dd")));
    popEditor(this);
}
