#pragma once
// The surprise picker, a page of the chat input's more panel (scene "SurpriseVC" of "Chat"): every surprise of
// the sticker manager's groups as a tile (logo and name), eight a page in two rows of four. A tap asks the
// delegate to send the surprise's code; when it answers that it sent it, the surprise plays over the container.
#include "Manager/Model/OLSurprise.h"
#include "SurpriseStage.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UIPageControl.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIViewController.h"

#include <memory>

class OLNotification;
class OLSurpriseManagerDelegate;

class SurpriseDelegate {
public:
    virtual ~SurpriseDelegate() = default;
    // True when the code went out.
    virtual bool onSendSurprise(const QString& surpriseCode) = 0;
};

// One tile: the logo as the button's background, the name below it.
class SurpriseView : public UIView {
    Q_OBJECT
public:
    static constexpr CGFloat kWidth = 55;
    static constexpr CGFloat kHeight = 73;

    SurpriseView(const QString& imagePath, const QString& description, std::weak_ptr<const QList<OLSurprisePtr>> surprises);
    UIButton* button() const { return m_button; }
    UILabel* label() const { return m_label; }
    QString imagePath() const { return m_imagePath; }
    QString des() const { return m_des; }
    void setSurpriseContainer(std::weak_ptr<SurpriseLayer> c) { m_container = std::move(c); }
    void setDelegate(SurpriseDelegate* d) { m_delegate = d; }
    SurpriseDelegate* delegate() const { return m_delegate; }
    // The tile's button: sends the surprise at the tile's tag and plays it once sent.
    void sendAndShowSurprise();

private:
    UIButton* m_button;
    UILabel* m_label;
    QString m_imagePath;
    QString m_des;
    std::weak_ptr<SurpriseLayer> m_container;
    SurpriseDelegate* m_delegate = nullptr;
    std::weak_ptr<const QList<OLSurprisePtr>> m_surpriseList;
};

class SurpriseViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPerPage = 8;
    static constexpr int kPerRow = 4;
    static constexpr CGFloat kRowHeight = 92;
    static constexpr CGFloat kContentHeight = 184;
    static constexpr CGFloat kTop = 9.5;

    SurpriseViewController();
    ~SurpriseViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // The sticker manager the tiles come from (the registry's unless set before the view loads).
    void setSurpriseManager(OLSurpriseManagerDelegate* m) { m_manager = m; }
    OLSurpriseManagerDelegate* surpriseManager() const;

    const QList<OLSurprisePtr>& surprises() const { return *m_surprises; }
    std::weak_ptr<SurpriseLayer> surpriseContainer() const { return m_container; }
    void setSurpriseContainer(std::weak_ptr<SurpriseLayer> container);
    SurpriseDelegate* delegate() const { return m_delegate; }
    void setDelegate(SurpriseDelegate* delegate);
    UIPageControl* pageControl() const { return m_pageControl; }
    UIScrollView* scrollView() const { return m_scrollView; }
    QList<SurpriseView*> tiles() const;

    void loadSurpriseItems();
    void createAndLayoutSurpriseItems();
    void onSurpriseUpdate(const OLNotification& notification);
    void unreginsterEvent();
    void scrollViewDidScroll(UIScrollView* scrollView) override;

    // The frame of the tile at INDEX on pages WIDTH points wide: centred in a quarter of its page.
    static CGRect tileFrame(int index, CGFloat width);

private:
    std::shared_ptr<QList<OLSurprisePtr>> m_surprises = std::make_shared<QList<OLSurprisePtr>>();
    std::weak_ptr<SurpriseLayer> m_container;
    SurpriseDelegate* m_delegate = nullptr;
    OLSurpriseManagerDelegate* m_manager = nullptr;
    UIPageControl* m_pageControl = nullptr;
    UIScrollView* m_scrollView = nullptr;
};
