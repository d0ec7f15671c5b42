/*
 * Collects a short code one character per field and submits it through the member points manager.
 * Each edit passes textFieldShouldChangeCharactersInRange first, which may refuse it, and then
 * textfieldCodeTextChanged, which updates that field's picture and the submit button. m_fields and
 * m_backgrounds run in parallel, so one index names a field and its picture. btnOKClicked joins
 * the fields in order, and the reply either shows the error or leads to the delayed pop.
 */
#include "MemberPointsInputInviteCodeViewController.h"

#include "BabyShow/MemberPoints/MemberPointsStyle.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLMemberPointsManager.h"
#include "uikit/UILayoutView.h"

#include <algorithm>

using namespace MemberPointsStyle;

namespace {

// The lookup in this list is case-sensitive and limited to these ASCII characters, so full-width
// digits, spaces and accented letters are refused.
const QString kCodeCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

UIImage fieldPicture(bool filled)
{
    return UIImage::imageNamed(filled ? QStringLiteral("memberpoints_img_edit_done") : QStringLiteral("memberpoints_img_edit"));
}

} // namespace

void MemberPointsInputInviteCodeViewController::loadView() { setView(new UILayoutView([this] { layoutParts(); })); }

void MemberPointsInputInviteCodeViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("填写邀请码"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    m_note = new UILabel;
    m_note->setText(QStringLiteral("请输入亲友发给您的4位邀请码"));
    m_note->setTextAlignment(NSTextAlignmentCenter);
    m_note->setFont(noteFont());
    m_note->setTextColor(noteColor());
    view()->addSubview(m_note);
    // The picture is added before its field so that the transparent field lies on top of it. Both
    // lists are appended in the same pass, which keeps their indexes matched.
    for (int i = 0; i < kCodeLength; ++i) {
        auto* picture = new UIImageView(fieldPicture(false));
        view()->addSubview(picture);
        m_backgrounds.append(picture);
        auto* field = new UITextField;
        field->setTextAlignment(NSTextAlignmentCenter);
        field->setFont(codeFont());
        field->setTextColor(codeColor());
        field->setBackgroundColor(OLPalette::clear());
        field->setDelegate(this);
        field->addTarget(this, &MemberPointsInputInviteCodeViewController::textfieldCodeTextChanged, UIControlEventEditingChanged);
        view()->addSubview(field);
        m_fields.append(field);
    }
    m_btnSubmit = UIButton::buttonWithType(UIButtonTypeCustom);
    OLStylePrimaryButton(m_btnSubmit);
    m_btnSubmit->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_btnSubmit->addTarget(this, &MemberPointsInputInviteCodeViewController::btnOKClicked, UIControlEventTouchUpInside);
    view()->addSubview(m_btnSubmit);
}

void MemberPointsInputInviteCodeViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // The fields start empty and no editing event has fired yet, so the button has to be switched
    // off here; textfieldCodeTextChanged enables it later.
    m_btnSubmit->setEnabled(false);
}

void MemberPointsInputInviteCodeViewController::layoutParts()
{
    // m_btnSubmit is created last in viewDidLoad, so a layout that comes earlier stops here
    // instead of reading empty lists.
    if (!m_btnSubmit)
        return;
    const CGFloat w = view()->bounds().width();
    m_note->setFrame(CGRect(kMargin, kCodeTop, std::max<CGFloat>(0, w - 2 * kMargin), kNoteHeight));
    // The row is four fields and the three gaps between them. With fields of 50 and gaps of 10 it
    // is 230 wide, and in a view 320 wide it starts at 45.
    const CGFloat row = kCodeLength * kCodeField + (kCodeLength - 1) * kCodeGap;
    const CGFloat y = kCodeTop + kNoteHeight + kMargin;
    for (int i = 0; i < kCodeLength; ++i) {
        const CGRect frame((w - row) / 2 + i * (kCodeField + kCodeGap), y, kCodeField, kCodeField);
        m_backgrounds.at(i)->setFrame(frame);
        m_fields.at(i)->setFrame(frame);
    }
    m_btnSubmit->setFrame(CGRect(kMargin, y + kCodeField + 2 * kMargin, std::max<CGFloat>(0, w - 2 * kMargin), kSubmitHeight));
}

bool MemberPointsInputInviteCodeViewController::acceptsCodeChange(const QString& current, const NSRange& range, const QString& replacement)
{
    for (const QChar c : replacement)
        if (!kCodeCharacters.contains(c))
            return false;
    // The length after the edit is the old text less the replaced part plus the new text.
    // Replacing a selected "A" with "B" gives 1 - 1 + 1 = 1 and passes; typing "B" beside "A"
    // gives 1 - 0 + 1 = 2 and is refused, as is pasting a whole code into one field.
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, current.size());
    return current.size() - length + replacement.size() <= 1;
}

bool MemberPointsInputInviteCodeViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range,
                                                                                       const QString& replacement)
{
    if (!m_fields.contains(field))
        return true;
    return acceptsCodeChange(field->text(), range, replacement);
}

void MemberPointsInputInviteCodeViewController::textfieldCodeTextChanged(UITextField* field)
{
    const int index = int(m_fields.indexOf(field));
    if (index < 0)
        return;
    m_backgrounds.at(index)->setImage(fieldPicture(!field->text().isEmpty()));
    // All fields are checked again on each change, so clearing any one of them disables the button
    // at once.
    m_btnSubmit->setEnabled(std::all_of(m_fields.begin(), m_fields.end(), [](UITextField* f) { return !f->text().isEmpty(); }));
}

void MemberPointsInputInviteCodeViewController::btnOKClicked()
{
    QString code;
    for (UITextField* f : m_fields) {
        f->resignFirstResponder();
        code += f->text();
    }
    // The button state already implies a full code, but the joined text is checked again so that
    // nothing of another length reaches the manager.
    if (code.size() != kCodeLength)
        return;
    OLMemberPointsManager* points = OLFactory::GetInstance() ? OLFactory::GetInstance()->memberPointsManager() : nullptr;
    if (!points)
        return;
    // The reply can come after the screen has been closed and deleted. The QPointer turns null
    // then, whereas a captured this would dangle.
    QPointer<MemberPointsInputInviteCodeViewController> self(this);
    OLError error;
    points->asyncSubmitInviteCode(code, OLAsyncCallback([self](const OLAsyncResult& result) {
        if (!self)
            return;
        if (!result.successed()) {
            makeToast(self->view(), result.error().getDescription(), kToastSeconds, QStringLiteral("center"));
            return;
        }
        makeToast(self->view(), QStringLiteral("邀请成功，对方已获得10个积分"), kToastSeconds, QStringLiteral("center"));
        // The pop waits so that the toast can be read first. The screen may go away during the
        // wait as well, so self is tested a second time.
        performBlock(self, [self] {
            if (self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        }, kPopDelaySeconds);
    }), &error);
}
