#pragma once
// The contest as an activity with prizes: the activity page (the gift package's box with the button that opens its
// web page, the activity picture, the rules, and sharing the activity to WeChat) and the tactics page (fixed tips on
// winning votes), both static tables whose rows that hold text or the picture are as tall as what they hold. The
// gift package and the shared activity are pages of the service: they open only in the application's web page,
// whose bridge serves the service's hosts, and a button whose address the configuration lacks is disabled.
// BabyShowActivityIntroCell is the introduction row of the invitation list and opens the tactics page.
#include "uikit/UIKit.h"

class BabayShowActivityViewController : public UITableViewController {
    Q_OBJECT
public:
    BabayShowActivityViewController();
    // The rules text the page shows.
    static QString rulesText();

    UIView* viewDidiContainer() const { return m_didiContainer; }
    UIView* viewTicket() const { return m_ticket; }
    UIButton* btnGet() const { return m_get; }
    UIButton* btnInvite() const { return m_invite; }
    UIImageView* imgActivity() const { return m_activity; }
    UILabel* lblAcitivtyContent() const { return m_rules; }

    void viewDidLoad() override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void btnGetDidiClicked();
    void btnInviteClicked();

private:
    QString didiUrl() const;
    QString raceUrl() const;
    UIView* m_didiContainer = nullptr;
    UIView* m_ticket = nullptr;
    UIButton* m_get = nullptr;
    UIButton* m_invite = nullptr;
    UIImageView* m_activity = nullptr;
    UILabel* m_rules = nullptr;
};

class BabyShowActivityTacticViewController : public UITableViewController {
    Q_OBJECT
public:
    BabyShowActivityTacticViewController();
    static constexpr int kRows = 8;
    // The fixed text of row ROW (0 the title, 1 to 7 the tips).
    static QString contentOfRow(int row);

    // The label of row ROW (0 lblTitle, 1 to 7 lblContent1 to lblContent7).
    UILabel* labelOfRow(int row) const { return m_labels.value(row); }
    void viewDidLoad() override;
    void loadContent();
    // Sizes LABEL to the page's width less 20 points and the height TEXT needs there, then shows TEXT.
    void updateLabel(UILabel* label, const QString& text);
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    QList<UILabel*> m_labels;
};

class BabyShowActivityIntroCell : public UITableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("introCell");
    BabyShowActivityIntroCell();
    UIButton* btnViewDetail() const { return m_detail; }
    // Pushes the tactics page ("babyActivityTactic" of the owning screen's storyboard) on its navigation.
    void btnViewDetailClicked();
    void layoutSubviews() override;

private:
    UILabel* m_text;
    UIButton* m_detail;
};
