#pragma once
// The emoticon keyboard: one tab per group of "emotionGroup.xml", the group's keys in pages of a grid with a
// delete key ending every page, a page control and a send button. A tap on a key inserts its code, a long press
// previews keys and inserts the last one on release; the delete key deletes (every event of a press on it).
// One keyboard serves the process; the screen that shows it last is its delegate.
#include "Chat/ui/EmoTab.h"
#include "Chat/ui/EmoView.h"
#include "OFEmotion.h"
#include "uikit/UIPageControl.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIViewController.h"

#include <QPointer>

class UIGestureRecognizer;

class EmotionViewControllerDelegate {
public:
    virtual ~EmotionViewControllerDelegate() = default;
    virtual void onEmotionClicked(const QString& code) { Q_UNUSED(code); }
    virtual void onDeleteEmotionClicked() {}
    virtual void onEmotionSendBtnClicekd() {}
};

class ChatEmotionViewController : public UIViewController, public EmoTabDelegate, public UIScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kHeight = 216;
    static constexpr CGFloat kTabWidth = 60;
    static constexpr CGFloat kTopMargin = 15;
    static constexpr CGFloat kBottomMargin = 0;

    static ChatEmotionViewController* ChatEmotionViewControllerInstance();
    ChatEmotionViewController();

    EmotionViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(EmotionViewControllerDelegate* d) { m_delegate = d; }

    void loadView() override;
    void viewDidLoad() override;

    // Builds the tabs from the tab list (the application's "emotionGroup.xml" unless set before the view loads).
    void initEmotionTab();
    void setTabListPath(const QString& path) { m_tabListPath = path; }
    void showEmotions(bool isSys, const QString& filePath);

    const QList<OFEmotionTab>& emotionTabObjects() const { return m_tabObjects; }
    const QList<EmoTab*>& emotionTabs() const { return m_tabs; }
    const QList<EmoView*>& emotionViews() const { return m_keys; }
    EmoView* previewEmo() const { return m_previewEmo; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    int horiMargin() const { return m_horiMargin; }
    UIScrollView* emoScrollView() const { return m_keyArea; }
    UIScrollView* emoTabScrollView() const { return m_tabBar; }
    UIPageControl* pageControl() const { return m_pageControl; }
    UIButton* btnSend() const { return m_send; }

    // The key area's press handling (tap and long press share it).
    void handleEmotionScrollViewPressed(UIGestureRecognizer* recognizer);
    void emoTabClicked(EmoTab* tab) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void pageChanged();
    void sendBtnClicked();

private:
    void layoutTabs();
    void buildKeys(); // the keys of m_emotions, laid out in the key area's width
    void layoutKeys();
    void hidePreview();

    EmotionViewControllerDelegate* m_delegate = nullptr;
    QString m_tabListPath;
    QList<OFEmotionTab> m_tabObjects;
    QList<EmoTab*> m_tabs;
    QList<OFEmotion> m_emotions;
    QList<EmoView*> m_keys;
    EmoView* m_previewEmo = nullptr;
    int m_row = 0, m_column = 0, m_horiMargin = 0;
    int m_laidOutWidth = 0;
    UIScrollView* m_keyArea = nullptr;
    UIScrollView* m_tabBar = nullptr;
    UIPageControl* m_pageControl = nullptr;
    UIButton* m_send = nullptr;
    QPointer<UIGestureRecognizer> m_longPress;
};
