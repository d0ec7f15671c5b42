/*
 * Offers to look for the user's contacts on the service, as a step of the login or as a screen of
 * its own. A tap on the search button collects the buddies' numbers, asks for the address book
 * and, back on the main thread, uploads the mobile numbers that remain. After that m_isModeled
 * decides between closing the screen and letting the login continue. A flag kept per user marks
 * the step unfinished from viewDidLoad until an upload succeeds or nothing is found to upload.
 */
#include "RecommendVController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Base/OLMainThread.h"
#include "Login/RegisterCommon.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "addressbook/ABAddressBook.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLUserDefaults.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVariantAnimation>

#include <cmath>

using namespace BindStyle;

namespace {
const QString kPage = QStringLiteral("P1004推荐亲友");

// Null when there is no account manager or no account.
QString ownUserId()
{
    OLAccountManager* accounts = OLBindAccountManager();
    OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->userId() : QString();
}

// Closes the screen as it was shown: presented alone or inside a presented navigation.
void dismissShown(UIViewController* vc)
{
    UIViewController* shown = vc->navigationController() ? static_cast<UIViewController*>(vc->navigationController()) : vc;
    shown->dismissViewControllerAnimated(true);
}

void setUnfinished(bool unfinished)
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    defaults.setObject(unfinished, RecommendVController::unfinishedKey(ownUserId()));
    defaults.synchronize();
}
} // namespace

// The id keeps the flags of several accounts on one device apart: user 42 has
// recommend_unfinish_42.
QString RecommendVController::unfinishedKey(const QString& userId) { return QStringLiteral("recommend_unfinish_%1").arg(userId); }

void RecommendVController::viewDidLoad()
{
    setTitle(QStringLiteral("推荐亲友"));
    UIView* root = view();
    root->setBackgroundColor(background());
    const CGFloat w = root->bounds().width() - 2 * kMargin;
    CGFloat y = 30;
    OLBindLabel(root, CGRect(kMargin, y, w, 48), QStringLiteral("看看通讯录里哪些亲友也在用托维玛"), 16, textGrey())
        ->setTextAlignment(NSTextAlignmentCenter);
    y += 60;
    // Centred by hand: on a root 320 wide the left edge is (320 - 80) / 2 = 120.
    m_imgSearch = new UIImageView(CGRect((root->bounds().width() - 80) / 2, y, 80, 80));
    m_imgSearch->setImage(UIImage::imageNamed(QStringLiteral("recommend_search")));
    root->addSubview(m_imgSearch);
    y += 110;
    m_btnScan = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("查找亲友"));
    m_btnScan->addTarget(this, &RecommendVController::btnRecomend, UIControlEventTouchUpInside);
    y += kButtonHeight + kRowGap;
    m_btnLeave = new UIButton(CGRect(kMargin, y, w, 30));
    m_btnLeave->setTitle(QStringLiteral("跳过"), UIControlStateNormal);
    m_btnLeave->setTitleColor(textGrey(), UIControlStateNormal);
    m_btnLeave->addTarget(this, &RecommendVController::btnLeave, UIControlEventTouchUpInside);
    root->addSubview(m_btnLeave);
    // Set as soon as the screen loads, so leaving without a search, even by quitting the app,
    // keeps the step marked unfinished.
    setUnfinished(true);
}

void RecommendVController::viewWillAppear(bool) { OLAnalyticsBeginPage(kPage); }
void RecommendVController::viewWillDisappear(bool) { OLAnalyticsEndPage(kPage); }

void RecommendVController::btnRecomend()
{
    startAnimation();
    checkAddressBook();
    OLAnalyticsEvent(QStringLiteral("E1004"));
}

void RecommendVController::startAnimation()
{
    // A second tap finds m_circling set and starts no second animation on the same picture.
    if (m_circling || !m_imgSearch)
        return;
    m_circling = true;
    // Owned by the picture: the circling ends when the screen's views go.
    auto* animation = new QVariantAnimation(m_imgSearch);
    animation->setStartValue(0.0);
    animation->setEndValue(2 * M_PI);
    animation->setDuration(kCircleMs);
    // Loops until stopped. The angles 0 and 2 pi are the same point of the circle, so the picture
    // does not jump between laps.
    animation->setLoopCount(-1);
    // Read once, before the first move: the animation changes the picture's own centre, and a
    // circle around the current one would drift away.
    const CGPoint centre = m_imgSearch->center();
    UIImageView* picture = m_imgSearch;
    QObject::connect(animation, &QVariantAnimation::valueChanged, picture, [picture, centre](const QVariant& angle) {
        // Clockwise on the screen, whose y axis points down.
        const double a = angle.toDouble();
        // At angle 0 the picture is to the right of the centre, at pi / 2 below it.
        picture->setCenter(CGPoint(centre.x() + kCircleRadius * std::cos(a), centre.y() + kCircleRadius * std::sin(a)));
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives pairs of number and name, each number once, in the order of first appearance. The hash
// holds the index of each number in the list, so that a repeat finds its entry without a search
// through it.
QList<QPair<QString, QString>> RecommendVController::mobilesToUpload(const QList<ABPerson>& people, const QSet<QString>& known,
                                                                    const QString& own)
{
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
    QList<QPair<QString, QString>> upload;
    QHash<QString, qsizetype> at;
    for (const ABPerson& person : people) {
        for (const QString& phone : person.phones) {
            const QString number = QString(phone).remove(notDigit);
            // The comparison is exact and the number is already stripped, so known and own match
            // only if they are bare digits too.
            if (known.contains(number) || number == own)
                continue;
            QString name = person.lastName + person.firstName;
            // The number stands in for the name only when both parts are null. Otherwise the
            // family name comes first: 王 and 伟 give 王伟.
            if (person.lastName.isNull() && person.firstName.isNull())
                name = number;
            // Keeps numbers of mobile length: 138-0000-0000 is stripped to 11 digits and stays,
            // 010-8888 to 7 and is dropped.
            if (number.size() != 11)
                continue;
            // A repeated number takes the later name but keeps its first place: for A, B and A
            // again the list still has 2 entries, and the first is renamed.
            if (auto it = at.constFind(number); it != at.cend()) {
                upload[*it].second = name;
            } else {
                at.insert(number, upload.size());
                upload.append({number, name});
            }
        }
    }
    return upload;
}

void RecommendVController::checkAddressBook()
{
    QSet<QString> known;
    if (OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager())
        for (const OLBuddyPtr& b : buddies->buddyList())
            if (b && !b->mobile().isEmpty())
                known.insert(b->mobile());
    // The answer may come on another thread; the reading goes on on the main thread, with this screen.
    QPointer<RecommendVController> self(this);
    // The granted flag is not used, as a refusal shows in readAddressBook, where no list comes
    // back. The known numbers travel by value, since this function has returned by the time a late
    // answer comes.
    ABAddressBook::source().requestAccess([self, known](bool) {
        ol::runOnMain(self, [self, known] {
            // Checked on the main thread, just before use, because the screen may have been closed
            // while the user was deciding.
            if (self)
                self->readAddressBook(known);
        });
    });
}

void RecommendVController::readAddressBook(const QSet<QString>& known)
{
    // No value means that access was refused; an empty book is an empty list and goes on to the
    // case of nothing to upload.
    const std::optional<QList<ABPerson>> people = ABAddressBook::source().copyArrayOfAllPeople();
    if (!people) {
        // Refused: the flag stays YES.
        OLBindShowAlert(this, QStringLiteral("请在设置——隐私——通讯录中，打开“托维玛”的访问通讯录权限"));
        return;
    }
    OLAccountManager* accounts = OLBindAccountManager();
    OLAccountPtr account = accounts ? accounts->account() : nullptr;
    // Without an account the own number is null, which equals no 11-digit number, so nothing more
    // is left out.
    const QList<QPair<QString, QString>> upload = mobilesToUpload(*people, known, account ? account->mobile() : QString());
    if (upload.isEmpty()) {
        // Nothing to upload counts as done: the flag is cleared without a request.
        setUnfinished(false);
        goOnLogin();
        return;
    }
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    OLError error;
    // No callback follows a request that did not start, so the way on is taken here. The flag
    // stays set and the error is not shown.
    if (!buddies || !buddies->asyncUploadMobiles(upload, OLAsyncCallback(this, &RecommendVController::asyncRememendCallback), &error))
        goOnLogin();
}

// Only success clears the flag, but a failed upload does not hold up the login either. With
// m_isModeled set the screen is dismissed at once, and the error gets no alert.
void RecommendVController::asyncRememendCallback(const OLAsyncResult& result)
{
    if (result.successed()) {
        setUnfinished(false);
        if (m_isModeled)
            dismissShown(this);
        else if (OLLoginManager* login = OLBindLoginManager())
            login->continueLoginAfterBindMobile();
        return;
    }
    if (!m_isModeled)
        handleError(result.error());
    goOnLogin();
}

void RecommendVController::handleError(const OLError& error)
{
    if (!error.isNull())
        OLBindShowAlert(this, error.getDescription());
}

// Without m_isModeled the screen is not dismissed here, which is why btnLeave does so itself
// before it calls this.
void RecommendVController::goOnLogin()
{
    if (m_isModeled) {
        dismissShown(this);
        return;
    }
    if (OLLoginManager* login = OLBindLoginManager())
        login->continueLoginAfterBindMobile();
}

void RecommendVController::btnLeave()
{
    OLAnalyticsEvent(QStringLiteral("E1005"));
    if (!m_isModeled) {
        // Closing the step alone would leave the login waiting at status 1 with nothing left to finish it: the
        // step is skipped and the login continues.
        dismissShown(this);
        goOnLogin();
        return;
    }
    OLBindShowWaiting(this, QString());
    // With m_isModeled set this button logs the user out. The search button is disabled so that no
    // upload can be started while the logout runs.
    m_btnScan->setEnabled(false);
    OLError ignored;
    if (OLLoginManager* login = OLBindLoginManager())
        login->asyncLogout(&ignored);
}
