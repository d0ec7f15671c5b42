#pragma once
// UIViewController: the view loaded on first access (viewDidLoad once), UIKit's appear and disappear calls,
// the navigation item, child controllers, modal presentation with completion, and segues by identifier.
// UINavigationItem and UIBarButtonItem describe what a navigation bar shows for a controller.
#include "UIImage.h"
#include "UIView.h"


#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class UIStoryboard;
class UINavigationController;
class UITabBarController;
class UIViewController;
class UIControl;
using UIStoryboardPtr = std::shared_ptr<UIStoryboard>;

enum UIBarButtonItemStyle { UIBarButtonItemStylePlain, UIBarButtonItemStyleBordered, UIBarButtonItemStyleDone };
enum UIBarButtonSystemItem {
    UIBarButtonSystemItemDone,
    UIBarButtonSystemItemCancel,
    UIBarButtonSystemItemEdit,
    UIBarButtonSystemItemSave,
    UIBarButtonSystemItemAdd,
    UIBarButtonSystemItemFlexibleSpace,
    UIBarButtonSystemItemFixedSpace,
};

class UIBarButtonItem : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(UIBarButtonItem*)>;
    explicit UIBarButtonItem(UIView* customView);
    UIBarButtonItem(const QString& title, UIBarButtonItemStyle style, QObject* target, Action action);
    UIBarButtonItem(const UIImage& image, UIBarButtonItemStyle style, QObject* target, Action action);
    UIBarButtonItem(UIBarButtonSystemItem systemItem, QObject* target, Action action);
    ~UIBarButtonItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString& t);
    UIImage image() const { return m_image; }
    void setImage(const UIImage& i);
    UIView* customView() const { return m_customView.data(); }
    bool isSystemItem() const { return m_isSystem; }
    UIBarButtonSystemItem systemItem() const { return m_systemItem; }
    CGFloat width() const { return m_width; }
    void setWidth(CGFloat w);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e);
    NSInteger tag() const { return m_tag; }
    void setTag(NSInteger t) { m_tag = t; }
    UIColor tintColor() const { return m_tint; }
    void setTintColor(const UIColor& c);
    // Runs the action as a tap would.
    void trigger();

signals:
    void changed();

private:
    QString m_title;
    UIImage m_image;
    QPointer<UIView> m_customView;
    bool m_isSystem = false;
    UIBarButtonSystemItem m_systemItem = UIBarButtonSystemItemDone;
    CGFloat m_width = 0;
    bool m_enabled = true;
    NSInteger m_tag = 0;
    UIColor m_tint;
    QPointer<QObject> m_target;
    bool m_guarded = false;
    Action m_action;
};

class UINavigationItem : public QObject {
    Q_OBJECT
public:
    explicit UINavigationItem(QObject* parent = nullptr) : QObject(parent) {}
    QString title() const { return m_title; }
    void setTitle(const QString& t);
    UIView* titleView() const { return m_titleView.data(); }
    void setTitleView(UIView* v);
    UIBarButtonItem* leftBarButtonItem() const { return m_left.isEmpty() ? nullptr : m_left.first(); }
    // Items may be replaced for every item of the application (see setSideItemSetter).
    void setLeftBarButtonItem(UIBarButtonItem* item);
    void setLeftBarButtonItem(UIBarButtonItem* item, bool animated);
    UIBarButtonItem* rightBarButtonItem() const { return m_right.isEmpty() ? nullptr : m_right.first(); }
    void setRightBarButtonItem(UIBarButtonItem* item);
    void setRightBarButtonItem(UIBarButtonItem* item, bool animated);
    QList<UIBarButtonItem*> leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(const QList<UIBarButtonItem*>& items);
    QList<UIBarButtonItem*> rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(const QList<UIBarButtonItem*>& items);
    UIBarButtonItem* backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(UIBarButtonItem* item);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool h);

    // An application-wide replacement of setLeftBarButtonItem:/setRightBarButtonItem: (a category in UIKit
    // terms). The setter receives the item and which side; it sets the side's items itself.
    using SideItemSetter = std::function<void(UINavigationItem*, UIBarButtonItem*, bool left)>;
    static void setSideItemSetter(SideItemSetter setter);

signals:
    void changed();

private:
    void adopt(const QList<UIBarButtonItem*>& items);
    QString m_title;
    QPointer<UIView> m_titleView;
    QList<UIBarButtonItem*> m_left, m_right;
    UIBarButtonItem* m_back = nullptr;
    bool m_hidesBack = false;
};

class UITabBarItem : public QObject {
    Q_OBJECT
public:
    explicit UITabBarItem(QObject* parent = nullptr) : QObject(parent) {}
    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; emit changed(); }
    UIImage image() const { return m_image; }
    void setImage(const UIImage& i) { m_image = i; emit changed(); }
    UIImage selectedImage() const { return m_selectedImage; }
    void setSelectedImage(const UIImage& i) { m_selectedImage = i; emit changed(); }
    QString badgeValue() const { return m_badge; }
    void setBadgeValue(const QString& b) { m_badge = b; emit changed(); }
    NSInteger tag() const { return m_tag; }
    void setTag(NSInteger t) { m_tag = t; }

signals:
    void changed();

private:
    QString m_title;
    UIImage m_image, m_selectedImage;
    QString m_badge;
    NSInteger m_tag = 0;
};

class UIStoryboardSegue {
public:
    UIStoryboardSegue(const QString& identifier, UIViewController* source, UIViewController* destination)
        : m_identifier(identifier), m_source(source), m_destination(destination)
    {
    }
    QString identifier() const { return m_identifier; }
    UIViewController* sourceViewController() const { return m_source; }
    UIViewController* destinationViewController() const { return m_destination; }

private:
    QString m_identifier;
    UIViewController* m_source;
    UIViewController* m_destination;
};

enum UIStoryboardSegueKind { UIStoryboardSeguePush, UIStoryboardSegueModal, UIStoryboardSegueEmbed };

class UIViewController : public QObject {
    Q_OBJECT
public:
    explicit UIViewController(QObject* parent = nullptr);
    ~UIViewController() override;

    UIView* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    void setView(UIView* view);
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    QString title() const { return m_title; }
    virtual void setTitle(const QString& title);
    UINavigationItem* navigationItem();
    UITabBarItem* tabBarItem();
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { m_hidesBottomBar = h; }

    UINavigationController* navigationController() const;
    UITabBarController* tabBarController() const;
    UIViewController* parentViewController() const { return m_parent.data(); }
    QList<UIViewController*> childViewControllers() const;
    void addChildViewController(UIViewController* child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController*) {}
    virtual void didMoveToParentViewController(UIViewController*) {}

    void presentViewController(UIViewController* vc, bool animated, std::function<void()> completion = nullptr);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    UIViewController* presentedViewController() const { return m_presented.data(); }
    UIViewController* presentingViewController() const { return m_presenting.data(); }

    // Segues: registered in code by the scene (our storyboards are code), performed by identifier.
    using DestinationFactory = std::function<UIViewController*()>;
    void registerSegue(const QString& identifier, UIStoryboardSegueKind kind, DestinationFactory destination);
    // Ties a control's tap to a segue: the tap asks shouldPerformSegueWithIdentifier first, as a storyboard does.
    void connectSegue(const QString& identifier, UIControl* control);
    void performSegueWithIdentifier(const QString& identifier, QObject* sender);
    virtual bool shouldPerformSegueWithIdentifier(const QString&, QObject*) { return true; }
    virtual void prepareForSegue(UIStoryboardSegue*, QObject*) {}

    UIStoryboardPtr storyboard() const { return m_storyboard; }
    QString sceneIdentifier() const { return m_sceneIdentifier; }
    void setStoryboard(const UIStoryboardPtr& sb, const QString& sceneIdentifier);

    // Values attached to any controller by name (UIKit's associated objects), for extensions of every screen.
    QVariant associatedObject(const char* key) const { return m_associated.value(QByteArray(key)); }
    void setAssociatedObject(const char* key, const QVariant& value);
    // Whether completions addressed to this screen are delivered: a screen that is going away switches them off.
    // Kept as the Qt property "invokeCallback", which the core library's completions read (absent means true).
    bool invokeCallback() const;
    void setInvokeCallback(bool invoke);

    // Appearance plumbing for containers and the window, in UIKit's order.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    bool isAppearingOrAppeared() const { return m_appearance == Appearing || m_appearance == Appeared; }

protected:
    // The children that appear and disappear with this controller.
    virtual QList<UIViewController*> appearanceChildren() const;

private:
    enum Appearance { Disappeared, Appearing, Appeared, Disappearing };
    struct Segue {
        UIStoryboardSegueKind kind;
        DestinationFactory factory;
    };
    QPointer<UIView> m_view;
    bool m_loading = false;
    QString m_title;
    UINavigationItem* m_navigationItem = nullptr;
    UITabBarItem* m_tabBarItem = nullptr;
    bool m_hidesBottomBar = false;
    QPointer<UIViewController> m_parent;
    QList<QPointer<UIViewController>> m_children;
    QPointer<UIViewController> m_presented;
    QPointer<UIViewController> m_presenting;
    QHash<QString, Segue> m_segues;
    UIStoryboardPtr m_storyboard;
    QString m_sceneIdentifier;
    Appearance m_appearance = Disappeared;
    QHash<QByteArray, QVariant> m_associated;
    bool m_appearanceAnimated = false;
};

// Deletes OBJ on the next pass of the event loop, or with the deferred deletions (deleteLater) if they are
// flushed first, unless something has taken it (given it a parent) meanwhile:
// controllers popped, dismissed or replaced as root go away like this, as UIKit releases them.
void UIKitReleaseLater(QObject* obj);
