#pragma once
// One person's profile page ("ContactInfoView" of "Contact"): a header with the portrait in a ring over a sliding
// picture wall, the signature, the online state, a praise effect and the flower button; the account row, the
// details (or, for a person without an account, the remark) and the shares; and the buttons that fit the person:
// a relative or friend (registered and in the list) is called and chatted with, a registered stranger is greeted,
// a person without an account is invited by SMS. The menu changes the remark, deletes, black-lists or reports.
//
// Delete and black list wait for the service: the page pops, or the toast shows, only on its success; a refusal
// shows the error's text and the page stays. The flower tips name the service's own limits. The button rows are
// made again when the person's state changes (a stranger who becomes a relative gets the call and chat rows).
//
// The picture wall comes from a picture-wall manager the page owns: the pictures pan in a loop of four 5-second
// steps and change every 4.15 s (4 s held, 0.15 s cross-fade) on the layer's clock; leaving the page stops both
// loops, coming back resumes with the next picture. Without timed animations (animations off or completing at
// once) the first picture shows and nothing moves.
#include "Common/AccSettingDelegate.h"
#include "Base/OLAsyncCallback.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLPicWall.h"

#include <functional>

class OLAsyncResult;
class OLError;
class OLNotification;
class OLPicWallManager;

class ContactInfoViewController : public BaseTableViewController, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId WRITE setUserId)
public:
    // The person as the page reads it each time it builds a row.
    enum State { StateInList, StateStranger, StateUnregistered };
    // Tags of the header's views.
    enum HeaderTag : int {
        TagWall = 1, TagRing = 2, TagPortrait = 3, TagSignature = 4, TagOnlineIcon = 5, TagOnlineText = 6,
        TagNotRegistered = 7, TagWallBack = 21, TagPraise = 30, TagPraiseLabel = 31, TagFlower = 33, TagFlowerTip = 34
    };
    // Tags of the menus and the delete question.
    enum : int { SheetMenu = 1, SheetCall = 2, SheetReportOnly = 3, AlertDelete = 1 };
    static constexpr qint64 kPanStepMs = 5000;
    static constexpr qint64 kHoldMs = 4000;
    static constexpr qint64 kFadeMs = 150;

    ContactInfoViewController();
    ~ContactInfoViewController() override;

    QString userId() const { return m_userId; }
    void setUserId(const QString& id) { m_userId = id; }
    bool isFromChatView() const { return m_isFromChatView; }
    void setIsFromChatView(bool v) { m_isFromChatView = v; }

    State state() const;
    // The row of section 1 that opens the calls with the person (ContactHistoryViewController): the last one.
    NSInteger historyRow() const;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 3; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForFooterInSection(UITableView*, NSInteger) override { return 0; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    void buddysInfoChanged(const OLNotification& n);
    void buddysListChanged(const OLNotification& n);
    // The picture list's answer, the flower counters' answer and the flower send's answer.
    void cbAsyncGetPicList(const OLAsyncResult& result);
    void asyncGetUserFlowerCountCallback(const OLAsyncResult& result);
    void asyncSendFlowerCallback(const OLAsyncResult& result);
    void settingFinished(const QString& key, const QString& value) override;

    void rightBarButtonAction();
    void callButtonClick();
    void chatButtonClick();
    void sayhelloButtonClick();
    void inviteButtonClick();
    void btnSendFlowerClicked();
    void praiseTaped();
    void tapProfileImage();

    // The parts of the page, for tests and screenshots.
    UITableViewCell* nameCell() const { return m_nameCell; }
    UITableViewCell* mobileCell() const { return m_mobileCell; }
    UIView* headerView(HeaderTag tag) const;
    // The view the two wall pictures pan in.
    UIView* wallView() const { return m_wallView; }
    // The button of a button row (section 2), null when the row is not built.
    UIButton* rowButton(NSInteger row) const;
    UIBarButtonItem* menuItem() const { return m_menuItem; }
    int curPicIndex() const { return m_curPicIndex; }
    int directionIndex() const { return m_directionIndex; }
    bool picWallPause() const { return m_picWallPause; }
    bool isFlowerWiggling() const { return m_flowerWiggling; }
    const OLPicWallList& picWallImages() const { return m_picWallImages; }

private:
    void resolvePerson();
    void park(UITableViewCell* cell);
    void buildHeader();
    CGFloat tableWidth();
    void layoutHeader(CGFloat width);
    void refreshHeader();
    UITableViewCell* buttonCell(NSInteger row);
    UITableViewCell* makeButtonCell(const QString& identifier, const QString& title, const char* background,
                                    const char* pressed, const char* image, const UIEdgeInsets& insets, void (ContactInfoViewController::*action)());
    void dropButtonCells();
    void getUserFlowerCount(const QString& userId);
    void setFlowerWiggle(bool on);
    void showFlowerTip(const QString& text);
    // Deletes or black-lists through SEND; the customer-service account is refused with SERVICEREFUSAL.
    void changeRelation(const QString& serviceRefusal, const std::function<bool(const OLAsyncCallback&, OLError*)>& send,
                        const std::function<void()>& succeeded);
    void deleteContact();
    void addToBlackList();
    void openReport();
    void openRemarkEditor();
    void showMenu(int tag, const QStringList& titles);
    void menuChosen(int tag, NSInteger index);
    void showError(const OLError& error);
    // The two picture loops; RUN is the wall's run when the step was started (a stale step ends itself).
    void picWallAniLoc(quint64 run);
    void picWallAniChange(int index, quint64 run);
    bool wallRuns(quint64 run) const;
    void startWall(int index);

    QString m_userId;
    bool m_isFromChatView = false;
    OLPicWallManager* m_picWallManager = nullptr;
    UIView* m_parking = nullptr;
    UITableViewCell* m_nameCell = nullptr;
    UITableViewCell* m_mobileCell = nullptr;
    UITableViewCell* m_detailCell = nullptr;
    UITableViewCell* m_shareCell = nullptr;
    UITableViewCell* m_historyCell = nullptr;
    UITableViewCell* m_memoCell = nullptr;
    UITableViewCell* m_dialCell = nullptr;
    UITableViewCell* m_chatCell = nullptr;
    UITableViewCell* m_inviteCell = nullptr;
    State m_buttonsState = StateInList; // the state the button rows were made for
    UIBarButtonItem* m_menuItem = nullptr;
    UIView* m_wallView = nullptr;
    UIView* m_shade = nullptr;
    CGFloat m_headerWidth = 0;
    UIImageView* m_picWallImgView = nullptr;
    UIImageView* m_picWallbgImgView = nullptr;
    UIImageView* m_praiseImgView = nullptr;
    UILabel* m_praiseAddLab = nullptr;
    UIButton* m_flowerButton = nullptr;
    UIButton* m_flowerTip = nullptr;
    OLPicWallList m_picWallImages;
    int m_curPicIndex = 0;
    int m_directionIndex = 0;
    bool m_picWallPause = true;
    quint64 m_wallRun = 0;
    bool m_flowerWiggling = false;
};
