/*
 * Lays out the dial pad and keeps the typed number. The label's text is the number itself, so key
 * presses and deletions read it, change it and write it back, then tell the delegate. Keys are
 * identified by tag, which also gives their position, tone and picture. Holding the delete key is
 * a chain of one-shot timers, each scheduling the next, and one handle is enough to stop it.
 */
#include "NumberDailKeyboardView.h"

#include "TalkStyle.h"
#include "sound/OLSystemSound.h"

namespace {
constexpr CGFloat kKeyHeight = TalkStyle::kDialKeyHeight;
constexpr qint64 kFirstRepeatMs = 800;
constexpr qint64 kRepeatMs = 200;
const auto& kRowY = TalkStyle::kDialKeyRowY;
} // namespace

NumberDailKeyboardView::NumberDailKeyboardView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(UIColor::clearColor());
    // Three columns across the pad (a third of 320 points on the narrowest screen).
    const CGFloat keyWidth = frame.width() / 3;
    m_bgImageView = new UIImageView(CGRect(0, 0, frame.width(), height()));
    m_bgImageView->setImage(UIImage::imageNamed(QStringLiteral("dialbg")).stretchableImageWithLeftCapWidth(3, 18));
    addSubview(m_bgImageView);
    // Keys are appended in tag order because button() looks up tag - 1 in the list.
    for (int tag = 1; tag <= kDeleteTag; ++tag) {
        auto* key = new UIButton;
        key->setTag(tag);
        if (tag == kDeleteTag) {
            key->setFrame(CGRect(frame.width() - 62, 35 - 31, 62, 62));
            key->addTarget(this, [this](UIControl*) { deleteButtonPress(true); }, UIControlEventTouchDown);
            // Lifting the finger outside the key must stop the repeat too, or digits would go on
            // vanishing after the finger has slid off.
            key->addTarget(this, [this](UIControl*) { deleteButtonRelease(); }, UIControlEventTouchUpInside | UIControlEventTouchUpOutside);
        } else {
            const int index = tag - 1;
            // Tag 11 (zero) has index 10, so it lands in column 1 of row 3, the middle of the
            // bottom row.
            key->setFrame(CGRect((index % 3) * keyWidth, kRowY[index / 3], keyWidth, kKeyHeight));
            key->addTarget(this, [this, key](UIControl*) { buttonClicked(key); }, UIControlEventTouchUpInside);
        }
        m_buttons.append(key);
        addSubview(key);
    }
    m_inputField = new UILabel(CGRect(20, 12, 230, 45));
    m_inputField->setTextColor(UIColor::whiteColor());
    m_inputField->setFont(TalkStyle::dialNumberFont());
    m_inputField->setBackgroundColor(UIColor::clearColor());
    addSubview(m_inputField);
    // Needs all thirteen keys to exist, since it fetches each one by tag.
    fillButtonImage();
}

void NumberDailKeyboardView::fillButtonImage()
{
    const auto set = [this](int tag, const QString& name) {
        button(tag)->setImage(UIImage::imageNamed(name + QStringLiteral("_n")), UIControlStateNormal);
        button(tag)->setImage(UIImage::imageNamed(name + QStringLiteral("_h")), UIControlStateHighlighted);
    };
    for (int digit = 1; digit <= 9; ++digit)
        set(digit, QStringLiteral("keyboard_%1").arg(digit));
    set(kPoundTag, QStringLiteral("keyboard_pound"));
    set(kZeroTag, QStringLiteral("keyboard_0"));
    set(kStarTag, QStringLiteral("keyboard_star"));
    set(kDeleteTag, QStringLiteral("keyboard_del"));
}

void NumberDailKeyboardView::buttonClicked(UIButton* sender)
{
    const int tag = int(sender->tag());
    if (tag < 1 || tag >= kDeleteTag)
        return;
    // Columns repeat every three tags: tag 6 gives 5 % 3 + 1 = 3, the right column's tone.
    OLSystemSound::player().playSound(QStringLiteral("keydown%1.caf").arg((tag - 1) % 3 + 1));
    // Pound and star only sound; the number stays as it is and the delegate isn't called.
    if (tag == kPoundTag || tag == kStarTag)
        return;
    const QString digit = tag == kZeroTag ? QStringLiteral("0") : QString::number(tag);
    if (value().size() < kMaxDigits)
        m_inputField->setText(value() + digit);
    if (m_delegate)
        m_delegate->keyboardViewValueUpdate(this);
}

void NumberDailKeyboardView::deleteButtonPress(bool byKey)
{
    UIClock::cancel(m_repeat);
    m_repeat = 0;
    // An empty number ends the chain here, as nothing more is scheduled.
    if (value().isEmpty())
        return;
    m_inputField->setText(value().chopped(1));
    if (m_delegate)
        m_delegate->keyboardViewValueUpdate(this);
    // Holding on "138" deletes at 0, 800 and 1000 ms; the call at 1200 ms finds nothing left and
    // stops.
    m_repeat = UIClock::schedule(this, byKey ? kFirstRepeatMs : kRepeatMs, [this] {
        // This timer has fired, so its handle is dropped before the next step tries to cancel it.
        m_repeat = 0;
        deleteButtonPress(false);
    });
}

void NumberDailKeyboardView::deleteButtonRelease()
{
    UIClock::cancel(m_repeat);
    m_repeat = 0;
}
