/*
 * Builds the emoticon keyboard's views and turns presses on its keys into calls to the delegate.
 * Once the view is loaded, a scheduled callback reads the tab list and shows the first tab;
 * showEmotions fills m_emotions, buildKeys makes one view per record, and layoutKeys mixes in the
 * delete keys and spreads them all over pages. m_keys therefore holds emoticons and delete keys
 * together after a layout, which is why a new layout starts again from m_emotions. Taps and long
 * presses share one handler, with m_previewEmo remembering the key whose preview is up.
 */
#include "ChatEmotionViewController.h"

#include "Base/OLLog.h"
#include "Chat/ChatStyle.h"
#include "Chat/SystemEmotionController.h"
#include "Helper/OLPersistentHelper.h"
#include "uikit/UIClock.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIStoryboard.h"

#include <QDir>
#include <QFile>
#include <QScroller>
#include <QScrollerProperties>

#include <mutex>

namespace {

constexpr CGFloat kKeyAreaHeight = ChatStyle::kEmotionKeyAreaHeight, kPageControlHeight = ChatStyle::kEmotionPageControlHeight,
                  kBarHeight = ChatStyle::kEmotionBarHeight;
const UIColor kBorder = ChatStyle::emotionBorder();

// Reads one table file of the resources; errors are logged with the system table's texts as the keyboard does.
QByteArray readResource(const QString& name, const char* label)
{
    // Constructing the QFile opens nothing: the name check below runs first and short-circuits the
    // open. A refused name, a failed open and an empty file all give the caller empty bytes.
    QFile file(QDir(OLPersistentHelper::resourcePath()).filePath(name));
    if (!OLPersistentHelper::isSafeFileName(name) || !file.open(QIODevice::ReadOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("read %1 error:%2").arg(QLatin1String(label), file.errorString()));
        return {};
    }
    return file.readAll();
}

// The keyboard's root: it spans its host's width (the phone's keyboard does), and its keys are laid out again in
// the new width when that changes.
class EmotionKeyboardView : public UIView {
public:
    EmotionKeyboardView(const CGRect& frame, std::function<void()> widthChanged) : UIView(frame), m_widthChanged(std::move(widthChanged)) {}
    void layoutSubviews() override
    {
        // Runs on every layout pass, not just on a change of width, so the callback has to compare
        // widths itself.
        if (m_widthChanged)
            m_widthChanged();
    }

private:
    std::function<void()> m_widthChanged;
};

} // namespace

ChatEmotionViewController* ChatEmotionViewController::ChatEmotionViewControllerInstance()
{
    // Kept for the life of the process (reachable through this pointer).
    static ChatEmotionViewController* keyboard = nullptr;
    // The storyboard, or a screen of this class in it, may be missing. The cast then leaves the
    // pointer null and a plain controller is made, so callers get a keyboard either way.
    static std::once_flag once;
    std::call_once(once, [] {
        if (const UIStoryboardPtr chat = UIStoryboard::storyboardWithName(QStringLiteral("Chat")))
            keyboard = qobject_cast<ChatEmotionViewController*>(
                chat->instantiateViewControllerWithIdentifier(QStringLiteral("ChatEmotionView")));
        if (!keyboard)
            keyboard = new ChatEmotionViewController;
    });
    return keyboard;
}

ChatEmotionViewController::ChatEmotionViewController() : m_tabListPath(QStringLiteral("emotionGroup.xml")) {}

void ChatEmotionViewController::loadView()
{
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // Calls buildKeys and not layoutKeys, because layoutKeys has already added delete keys to
    // m_keys and a second run would count them as emoticons. The width is compared as an int, the
    // way layoutKeys stores it.
    auto* root = new EmotionKeyboardView(CGRect(0, 0, w, kHeight), [this] {
        if (m_keyArea && int(m_keyArea->frame().width()) != m_laidOutWidth && !m_emotions.isEmpty())
            buildKeys();
    });
    root->setBackgroundColor(ChatStyle::emotionBackground());
    // The keyboard is shared by every input bar; a view destroyed with a screen is built again here, and the
    // tabs and keys of the old one went with it.
    m_tabs.clear();
    m_keys.clear();
    // This pointed at one of the old keys. Left set, the next hidePreview, which showEmotions runs
    // first, would call into a destroyed view.
    m_previewEmo = nullptr;
    m_keyArea = new UIScrollView(CGRect(0, 0, w, kKeyAreaHeight));
    m_pageControl = new UIPageControl(CGRect(0, kKeyAreaHeight, w, kPageControlHeight));
    m_pageControl->setPageIndicatorTintColor(ChatStyle::pageIndicator());
    m_pageControl->setCurrentPageIndicatorTintColor(ChatStyle::pageIndicatorCurrent());
    // The bar stops kTabWidth short of the right edge, where the send button sits. On a screen 320
    // wide the tabs get 260 and the button the last 60.
    m_tabBar = new UIScrollView(CGRect(0, kHeight - kBarHeight, w - kTabWidth, kBarHeight));
    m_send = new UIButton(CGRect(w - kTabWidth, kHeight - kBarHeight, kTabWidth, kBarHeight));
    m_send->setTitle(QStringLiteral("发送"), UIControlStateNormal);
    m_send->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    m_send->setBackgroundColor(ChatStyle::emotionSendFill());
    // The first three views stretch with the root; the send button keeps its width and stays at
    // the right edge.
    m_keyArea->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_pageControl->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_tabBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_send->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    for (UIView* v : {static_cast<UIView*>(m_keyArea), static_cast<UIView*>(m_pageControl), static_cast<UIView*>(m_tabBar),
                      static_cast<UIView*>(m_send)})
        root->addSubview(v);
    setView(root);
}

void ChatEmotionViewController::viewDidLoad()
{
    m_keyArea->setPagingEnabled(true);
    m_keyArea->setShowsHorizontalScrollIndicator(false);
    m_keyArea->setBounces(false);
    m_keyArea->setDelegate(this);
    // Keys answer a press at once (the flick gesture would hold it back a moment).
    QScrollerProperties flick = QScroller::scroller(m_keyArea)->scrollerProperties();
    flick.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    QScroller::scroller(m_keyArea)->setScrollerProperties(flick);
    // The long press and the tap below report to the same handler, which tells them apart by the
    // recognizer's class. The long press is also kept in m_longPress, so that a tap can look at
    // its state.
    auto* press = new UILongPressGestureRecognizer(this, &ChatEmotionViewController::handleEmotionScrollViewPressed);
    m_longPress = press;
    press->setMinimumPressDuration(0.2);
    m_keyArea->addGestureRecognizer(press);
    m_keyArea->addGestureRecognizer(new UITapGestureRecognizer(this, &ChatEmotionViewController::handleEmotionScrollViewPressed));
    for (UIView* v : {static_cast<UIView*>(m_tabBar), static_cast<UIView*>(m_send)}) {
        v->layer()->setBorderColor(kBorder);
        v->layer()->setBorderWidth(0.5);
    }
    m_send->addTarget(this, &ChatEmotionViewController::sendBtnClicked, UIControlEventTouchUpInside);
    m_pageControl->addTarget(this, &ChatEmotionViewController::pageChanged, UIControlEventValueChanged);
    // Tabs and keys come from this callback and not from viewDidLoad itself, so emotionTabs() and
    // emotionViews() are still empty until it has run.
    UIClock::schedule(m_tabBar, 100, [this] {
        initEmotionTab();
        if (!m_tabs.isEmpty()) {
            m_tabs.first()->setSelected(true);
            showEmotions(m_tabs.first()->getIsSysEmo(), m_tabs.first()->getEmoFilePath());
        }
    });
}

void ChatEmotionViewController::initEmotionTab()
{
    // A parse error is only logged: the records that came with it are still used. The old tabs are
    // deleted before new ones are made, so a second call replaces the tabs instead of doubling
    // them.
    const auto read = OFEmotionReadTabs(readResource(m_tabListPath, "emotionGroup.xml"));
    if (!read.error.isEmpty())
        OLLog(OLLogLevelError, QStringLiteral("parse emotionGroup.xml error:%1").arg(read.error));
    m_tabObjects = read.records;
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (const OFEmotionTab& t : m_tabObjects) {
        auto* tab = new EmoTab(t.emotionTabIcon, t.emotionTabFilePath, t.emotionIsSys);
        tab->setDelegate(this);
        m_tabs.append(tab);
    }
    layoutTabs();
}

void ChatEmotionViewController::layoutTabs()
{
    for (UIView* v : m_tabBar->subviews())
        v->removeFromSuperview();
    const int h = int(m_tabBar->frame().height());
    // The content is at least as wide as the bar. In a bar 260 wide, three tabs need 180 and the
    // content stays 260; five need 300, and the bar scrolls.
    m_tabBar->setContentSize(CGSize(qMax<CGFloat>(int(m_tabBar->frame().width()), kTabWidth * m_tabs.size()), m_tabBar->frame().height()));
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setFrame(CGRect(kTabWidth * i, 0, kTabWidth, h));
        m_tabBar->addSubview(m_tabs[i]);
    }
}

void ChatEmotionViewController::emoTabClicked(EmoTab* tab)
{
    // Keeps a single tab selected by clearing the others; the clicked tab's own state is not set
    // here.
    for (EmoTab* other : m_tabs)
        if (other != tab)
            other->setSelected(false);
    showEmotions(tab->getIsSysEmo(), tab->getEmoFilePath());
}

void ChatEmotionViewController::showEmotions(bool isSys, const QString& filePath)
{
    // The preview must go while its key still exists, as buildKeys deletes the keys. For a system
    // tab filePath plays no part: the records come from SystemEmotionController.
    hidePreview();
    m_emotions.clear();
    if (isSys) {
        m_emotions = SystemEmotionController::GetInstance().getSystemEmotionObjects();
    } else {
        const auto read = OFEmotionReadGroup(readResource(filePath, "systemEmotion.xml"));
        if (!read.error.isEmpty())
            OLLog(OLLogLevelError, QStringLiteral("parse systemEmotion.xml error:%1").arg(read.error));
        m_emotions = read.records;
    }
    buildKeys();
}

void ChatEmotionViewController::buildKeys()
{
    hidePreview();
    // Deletes the delete keys of the last layout as well, so layoutKeys starts from a list with
    // emoticons only.
    qDeleteAll(m_keys);
    m_keys.clear();
    for (const OFEmotion& e : m_emotions)
        m_keys.append(new EmoView(e.emotionId, e.path, e.emoitonDescription, e.width, e.height));
    layoutKeys();
}

void ChatEmotionViewController::layoutKeys()
{
    // The grid is computed from the first key's size, so it relies on the keys of a group being
    // equally large. With an area of 375 by 150 and keys of 40 by 45, there are 9 columns with a
    // side margin of (375 - 360) / 2 = 7, and (150 - 15) / 45 = 3 rows.
    const int W = int(m_keyArea->frame().width()), H = int(m_keyArea->frame().height());
    m_laidOutWidth = W;
    m_row = m_column = m_horiMargin = 0;
    if (m_keys.isEmpty()) {
        m_pageControl->setNumberOfPages(0);
        m_keyArea->setContentSize(CGSize(W, H));
        return;
    }
    // At least 1, so that a key without a size cannot cause a division by zero below.
    const int cw = qMax(1, int(m_keys.first()->frame().width())), ch = qMax(1, int(m_keys.first()->frame().height()));
    m_column = qMax(1, W / cw);
    m_row = qMax(1, int((H - kTopMargin - kBottomMargin) / ch));
    m_horiMargin = (W - m_column * cw) / 2;
    const int perPage = m_row * m_column;
    // Every page ends with a delete key; the last page's follows its last emoticon.
    QList<EmoView*> keys;
    const auto deleteKey = [] { return new EmoView(EmoView::kDeleteId, QStringLiteral("emoj_delete"), QStringLiteral(":/删除"), 24, 24); };
    // A delete key goes in whenever one place is left on the page. With 4 places and 7 emoticons,
    // one follows the 3rd and the 6th, making 8 keys; the 7th emoticon opens a third page and the
    // check after the loop adds its delete key. Six emoticons fill two pages exactly and get no
    // extra one. With a single place per page there are no delete keys, as they would leave no
    // room for emoticons.
    for (int i = 0; i < m_keys.size(); ++i) {
        keys.append(m_keys[i]);
        if (perPage > 1 && keys.size() % perPage == perPage - 1)
            keys.append(deleteKey());
    }
    if (perPage > 1 && keys.size() % perPage != 0)
        keys.append(deleteKey());
    m_keys = keys;
    // Rounds up: 10 keys at 4 a page give 13 / 4 = 3 pages.
    const int pages = int((m_keys.size() + perPage - 1) / perPage);
    m_pageControl->setNumberOfPages(pages);
    m_pageControl->setCurrentPage(0);
    m_keyArea->setContentSize(CGSize(pages * W, H));
    m_keyArea->setContentOffset(CGPoint(0, 0));
    for (int k = 0; k < m_keys.size(); ++k) {
        // Pages lie side by side, W apart. With W = 320, 8 columns of 40, 3 rows of 45 and no side
        // margin, key 34 is place 10 of page 1: column 2, row 1, so x = 80 + 320 = 400 and y = 15
        // + 45 = 60.
        const int page = k / perPage, i = k % perPage;
        EmoView* key = m_keys[k];
        const CGSize size = key->frame().size();
        key->setFrame(CGRect(int(m_horiMargin + (i % m_column) * size.width() + page * W), int(kTopMargin + (i / m_column) * size.height()),
                             size.width(), size.height()));
        m_keyArea->addSubview(key);
    }
}

void ChatEmotionViewController::hidePreview()
{
    // Can be called with no preview up. When there is one, its key must still be alive, so call
    // this before deleting keys.
    if (m_previewEmo)
        m_previewEmo->hideEmoPreview();
    m_previewEmo = nullptr;
}

void ChatEmotionViewController::handleEmotionScrollViewPressed(UIGestureRecognizer* recognizer)
{
    const CGPoint p = recognizer->locationInView(m_keyArea);
    // Leaving the key area drops the preview, and with m_previewEmo null a release out there
    // inserts nothing.
    if (!CGRectContainsPoint(m_keyArea->bounds(), p)) {
        hidePreview();
        return;
    }
    EmoView* key = nullptr;
    for (EmoView* k : m_keys)
        if (CGRectContainsPoint(k->frame(), p)) {
            key = k;
            break;
        }
    if (!key)
        return;
    const bool longPress = qobject_cast<UILongPressGestureRecognizer*>(recognizer) != nullptr;
    const UIGestureRecognizerState state = recognizer->state();
    // Tested before the kind of recognizer and its state, so a held delete key reports a deletion
    // for each event that reaches this point.
    if (key->isDeleteKey()) {
        if (m_delegate)
            m_delegate->onDeleteEmotionClicked();
        return;
    }
    if (!longPress) {
        // The release of a long press is no tap: its key was inserted (or not) by the long press.
        if (m_longPress && m_longPress->state() != UIGestureRecognizerStatePossible &&
            m_longPress->state() != UIGestureRecognizerStateFailed && m_longPress->state() != UIGestureRecognizerStateCancelled)
            return;
        if (m_delegate)
            m_delegate->onEmotionClicked(key->getEmoDescription());
        return;
    }
    if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged) {
        // Changes within the same key are ignored; the preview moves only when the finger reaches
        // another key.
        if (key != m_previewEmo) {
            hidePreview();
            key->showEmoPreview();
            m_previewEmo = key;
        }
    } else if (state == UIGestureRecognizerStateEnded) {
        // Inserts the previewed key, not the one found under the point, so the user gets what the
        // preview showed.
        if (m_previewEmo && m_delegate)
            m_delegate->onEmotionClicked(m_previewEmo->getEmoDescription());
        hidePreview();
    }
}

void ChatEmotionViewController::scrollViewDidScroll(UIScrollView* scrollView)
{
    // The page changes when half of the next one is in view. With w = 320, offset 150 gives
    // floor(-0.03) + 1 = 0 and offset 170 gives floor(0.03) + 1 = 1.
    const CGFloat w = scrollView->frame().width();
    if (w > 0)
        m_pageControl->setCurrentPage(NSInteger(std::floor((scrollView->contentOffset().x() - w / 2) / w)) + 1);
}

void ChatEmotionViewController::pageChanged()
{
    // The reverse of scrollViewDidScroll: the page control's choice scrolls the key area to the
    // page's rectangle, with animation.
    const CGFloat w = m_keyArea->frame().width();
    m_keyArea->scrollRectToVisible(CGRect(m_pageControl->currentPage() * w, 0, w, m_keyArea->frame().height()), true);
}

void ChatEmotionViewController::sendBtnClicked()
{
    // The keyboard holds no text of its own, so the press is just passed on.
    if (m_delegate)
        m_delegate->onEmotionSendBtnClicekd();
}
