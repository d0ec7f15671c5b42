/*
 * Offers six actions on a person in one of two forms: a sheet built by loadView, or a popup with
 * which showPopMenu replaces the sheet's contents. Both draw on kEntries, and both take the menu
 * off the screen before they tell the delegate the number of the chosen entry. When calls are
 * disabled the sheet turns the two call buttons off, while the popup keeps them pressable and
 * answers with a toast. The flag for this must be set before the view loads, because viewDidLoad
 * applies it to the sheet just once.
 */
#include "RelationshipMenuVC.h"

#include "RelationshipStyle.h"
#include "ui/RelationshipPopMenuView.h"

#include <QPointer>

namespace {

struct EntryLook {
    const char* title;
    const char* icon;
    const char* iconWithoutTalk; // the picture while calls are disabled
};

// The position in this table is the entry's number: it becomes the button's tag, the popup's index
// and the value passed to the delegate. Moving a row therefore changes what a press means, and the
// order must stay in step with the Entry values.
constexpr EntryLook kEntries[RelationshipMenuVC::kEntryCount] = {
    {"个人资料", "Menu_person_info", "Menu_person_info"},    {"关系链", "Menu_relationship", "Menu_relationship"},
    {"语音聊天", "Menu_audio_talk", "MenuNew_audio_disable"}, {"视频通话", "Menu_video_talk", "MenuNew_video_disable"},
    {"发消息", "Menu_leave_word", "Menu_leave_word"},         {"取消", "Menu_cancel", "Menu_cancel"},
};

} // namespace

void RelationshipMenuVC::loadView()
{
    using namespace RelationshipStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setBackgroundColor(menuDimming());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(root);

    // Two rows of three entries on a sheet at the bottom of the window.
    const CGFloat w = screen.width();
    const CGFloat sheetHeight = 2 * kMenuEntryHeight + 2 * kMenuSheetPadding;
    auto* sheet = new UIView(CGRect(0, screen.height() - sheetHeight, w, sheetHeight));
    sheet->setBackgroundColor(menuSheet());
    // The flexible top margin keeps the sheet at the bottom edge when the root view changes
    // height.
    sheet->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(sheet);
    const CGFloat column = (w - 2 * kMenuSheetPadding) / 3;
    for (int i = 0; i < kEntryCount; ++i) {
        // The remainder picks the column and the quotient the row: entry 4 lands in column 1 of
        // row 1, the middle of the lower row.
        const CGFloat left = kMenuSheetPadding + column * (i % 3);
        const CGFloat top = kMenuSheetPadding + kMenuEntryHeight * (i / 3);
        auto* b = new UIButton(CGRect(left + (column - kMenuIconSide) / 2, top, kMenuIconSide, kMenuIconSide));
        b->setTag(i);
        b->setImage(UIImage::imageNamed(QString::fromUtf8(kEntries[i].icon)), UIControlStateNormal);
        b->addTarget(this, &RelationshipMenuVC::buttonPressed, UIControlEventTouchUpInside);
        sheet->addSubview(b);
        auto* label = new UILabel(CGRect(left, top + kMenuIconSide + 4, column, kMenuEntryHeight - kMenuIconSide - 8));
        label->setText(QString::fromUtf8(kEntries[i].title));
        label->setFont(menuTitleFont());
        label->setTextColor(menuTitle());
        label->setTextAlignment(NSTextAlignmentCenter);
        sheet->addSubview(label);
        // Kept so that viewDidLoad can restyle single entries after the sheet is built.
        m_buttons[std::size_t(i)] = b;
        m_titles[std::size_t(i)] = label;
    }
}

void RelationshipMenuVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (!m_disableTalk)
        return;
    for (Entry e : {AudioTalk, VideoTalk}) {
        UIButton* b = button(e);
        b->setImage(UIImage::imageNamed(QString::fromUtf8(kEntries[e].iconWithoutTalk)), UIControlStateNormal);
        // A disabled button sends no press, so buttonPressed needs no test of its own for calls.
        b->setEnabled(false);
        title(e)->setTextColor(RelationshipStyle::menuTitleDisabled());
    }
}

// The cancel entry has no special case: it closes the menu like the others and its number is
// reported too, so the delegate has to expect it.
void RelationshipMenuVC::buttonPressed(UIButton* button)
{
    view()->removeFromSuperview();
    if (RelationshipMenuDelegate* d = m_delegate.get())
        d->onClickMenuItem(button->tag());
}

void RelationshipMenuVC::showPopMenu()
{
    UIView* root = view();
    for (UIView* sub : root->subviews()) {
        sub->removeFromSuperview();
        sub->deleteLater();
    }
    // The old buttons and labels are about to be deleted, so the pointers to them must not stay
    // behind.
    m_buttons.fill(nullptr);
    m_titles.fill(nullptr);
    root->setBackgroundColor(UIColor::clearColor());
    QList<RelationshipPopMenuView::Entry> entries;
    for (int i = 0; i < kEntryCount; ++i) {
        const bool talk = i == AudioTalk || i == VideoTalk;
        const char* icon = talk && m_disableTalk ? kEntries[i].iconWithoutTalk : kEntries[i].icon;
        entries.append({QString::fromUtf8(kEntries[i].title), UIImage::imageNamed(QString::fromUtf8(icon)), i});
    }
    // The popup's callback and the delayed step inside it can both run after this controller is
    // gone, so each tests the guarded pointer before using it.
    QPointer<RelationshipMenuVC> self(this);
    m_popMenu = new RelationshipPopMenuView(root->bounds(), entries, [self](NSInteger index) {
        if (!self)
            return;
        // Returns before the popup is dismissed, so the menu stays open and another entry can be
        // chosen.
        if (self->m_disableTalk && (index == AudioTalk || index == VideoTalk)) {
            makeToast(self->view(), kTalkDisabledToast, UIToastDefaultDuration, QStringLiteral("center"));
            return;
        }
        self->m_popMenu->dismiss();
        self->m_popMenu = nullptr;
        // The popup lies inside this controller's view and would vanish with it, so the view is
        // removed only after the closing delay. The delegate is told after that, once the menu is
        // off the screen.
        UIClock::schedule(self, kPopMenuCloseDelayMs, [self, index] {
            if (!self)
                return;
            self->view()->removeFromSuperview();
            if (RelationshipMenuDelegate* d = self->m_delegate.get())
                d->onClickMenuItem(index);
        });
    });
    root->addSubview(m_popMenu);
}
