#pragma once
// The menu over a relative tapped on the relationship screen: the whole window dimmed, and a sheet of six entries
// (the profile, the walk to the relative's own circle, a voice call, a video call, a message, cancel). For a
// relative of another user the two calls show struck through and cannot be pressed. The menu only reports the
// chosen entry's index to its delegate and leaves the window; the relationship screen carries the choice out.
// `showPopMenu` turns the sheet into the pop-up form: the same six entries as rows of a box in the middle, where a
// disabled call says why with a toast and keeps the menu open, and any other choice closes the box and, 0.2 s
// later, the menu, reporting the same index.
#include "uikit/UIKit.h"

class RelationshipPopMenuView;

#include <array>

class RelationshipMenuDelegate {
public:
    virtual ~RelationshipMenuDelegate() = default;
    virtual void onClickMenuItem(NSInteger index) = 0;
};

class RelationshipMenuVC : public UIViewController {
    Q_OBJECT
public:
    // The entries' indexes, as the delegate receives them.
    enum Entry : NSInteger { PersonInfo = 0, Relationship = 1, AudioTalk = 2, VideoTalk = 3, LeaveWord = 4, Cancel = 5 };
    static constexpr int kEntryCount = 6;

    explicit RelationshipMenuVC(QObject* parent = nullptr) : UIViewController(parent) {}

    // Set before the view loads.
    bool disableTalk() const { return m_disableTalk; }
    void setDisableTalk(bool d) { m_disableTalk = d; }
    RelationshipMenuDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(RelationshipMenuDelegate* d) { m_delegate.set(d); }

    void loadView() override;
    void viewDidLoad() override;
    // The action of every entry's button: the menu leaves the window, then the delegate hears the button's tag.
    void buttonPressed(UIButton* button);
    // The pop-up form in place of the sheet (the view must be loaded).
    void showPopMenu();
    static constexpr qint64 kPopMenuCloseDelayMs = 200;
    static inline const QString kTalkDisabledToast = QStringLiteral("添加亲友后就可以通话了!");
    RelationshipPopMenuView* popMenu() const { return m_popMenu; }

    UIButton* button(Entry e) const { return m_buttons[std::size_t(e)]; }
    UIButton* btnAudioTalk() const { return button(AudioTalk); }
    UIButton* btnVideoTalk() const { return button(VideoTalk); }
    UILabel* title(Entry e) const { return m_titles[std::size_t(e)]; }

private:
    bool m_disableTalk = false;
    UIWeak<RelationshipMenuDelegate> m_delegate;
    std::array<UIButton*, kEntryCount> m_buttons{};
    std::array<UILabel*, kEntryCount> m_titles{};
    RelationshipPopMenuView* m_popMenu = nullptr;
};
