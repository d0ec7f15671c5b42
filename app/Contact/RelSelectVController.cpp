/*
 * Lays out the relation table as rows of buttons and sends the code of the one picked. The view
 * load creates the scroll view and the confirm button, then RefreshData draws a title and a strip
 * per group and fillData puts the group's roles into the strip. Each role button carries its code
 * as a property, and a tap only moves the selection; the code is read when the confirm button is
 * pressed and goes to RelationRequest::send. Rebuilding the groups drops the selection, because
 * the buttons it points to go away.
 */
#include "RelSelectVController.h"

#include "Contact/ContactStyle.h"
#include "Contact/RelationRequest.h"
#include "Helper/OLRelationHelper.h"
#include "Utils/OLAnalytics.h"

#include <utility>

using namespace ContactStyle;

namespace {
const QString kPage = QStringLiteral("P1008确认关系页面");
// Key of the dynamic property that fillData writes on a role button and codeOf reads back; both
// must use the same one.
constexpr const char* kCodeProperty = "relationCode";

// A button background stretched between its rounded corners.
UIImage centreStretched(const char* name)
{
    return UIImage::imageNamed(QString::fromLatin1(name)).resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7));
}
} // namespace

void RelSelectVController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("确认关系"));
    view()->setBackgroundColor(relScreenBackground());
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    const CGFloat h = view()->bounds().height() > 0 ? view()->bounds().height() : 480;
    // Leaves room at the bottom for the confirm button with a small gap above and below it.
    m_scrollview = new UIScrollView(CGRect(0, 0, w, h - kRelButtonHeight - 2 * OLSpacing::kSmall));
    m_scrollview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_scrollview);
    m_btnOk = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnOk->setFrame(CGRect(kMargin, h - kRelButtonHeight - OLSpacing::kSmall, w - 2 * kMargin, kRelButtonHeight));
    m_btnOk->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_btnOk->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_btnOk->setTitleColor(relAccentTitle(), UIControlStateNormal);
    m_btnOk->setBackgroundImage(centreStretched("btn_bg_orange"), UIControlStateNormal);
    m_btnOk->addTarget(this, &RelSelectVController::btnOk, UIControlEventTouchUpInside);
    view()->addSubview(m_btnOk);
    // Comes last because it reads the width of the scroll view and adds the groups to it.
    RefreshData();
}

void RelSelectVController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(kPage);
}

void RelSelectVController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(kPage);
}

void RelSelectVController::RefreshData()
{
    // The member list is emptied before the old views go, and its guarded pointers read null for a
    // view that is already destroyed.
    for (UIView* v : std::exchange(m_groupViews, {}))
        if (v) {
            v->removeFromSuperview();
            // Deletion waits for the event loop, so a view is not destroyed while one of its own
            // signals is still being handled; the line above has already taken it off the screen.
            v->deleteLater();
        }
    // These are plain pointers to buttons inside the strips just discarded, so they must not
    // outlive them here.
    m_roleButtons.clear();
    m_selectBtn = nullptr;
    const OLRelationHelper& helper = m_helper ? *m_helper : OLRelationHelper::getInstance();
    const QList<OLRelationPtr>& groups = helper.groupList();
    const CGFloat w = m_scrollview->bounds().width();
    m_scrollview->setContentSize(CGSize(w, kRelGroupPitch * groups.size() + kRelGroupTop + 10));
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const CGFloat y = kRelGroupTop + kRelGroupPitch * i;
        auto* title = new UILabel(CGRect(kMargin, y, kRelGroupTitleWidth, kRelGroupTitleHeight));
        title->setFont(relGroupTitleFont());
        title->setText(groups[i]->name());
        m_scrollview->addSubview(title);
        m_groupViews.append(title);
        // Two points wider than the scroll view on both sides, so the left and right borders fall
        // outside it: at a width of 320 the strip runs from -2 to 322. The row in fillData starts
        // at 2 and is 4 narrower, which brings it back to 0 to 320.
        auto* strip = new UIView(CGRect(-2, y + kRelStripTop, w + 4, kRelStripHeight));
        strip->setBackgroundColor(relStripBackground());
        strip->layer()->setBorderWidth(OLSpacing::kHairline);
        strip->layer()->setBorderColor(relStripBorder());
        m_scrollview->addSubview(strip);
        m_groupViews.append(strip);
        fillData(strip, groups[i]->code());
    }
}

void RelSelectVController::fillData(UIView* parent, const QString& groupCode)
{
    const OLRelationHelper& helper = m_helper ? *m_helper : OLRelationHelper::getInstance();
    // A group for which the helper returns no list gets an empty row; its title and strip still
    // show.
    const QList<OLRelationPtr> roles = helper.roleListByGroup(groupCode).value_or(QList<OLRelationPtr>());
    auto* row = new UIScrollView(CGRect(2, 0, parent->bounds().width() - 4, parent->bounds().height()));
    row->setShowsHorizontalScrollIndicator(false);
    row->setContentSize(CGSize(kRelRolePitch * roles.size() + 10, parent->bounds().height()));
    parent->addSubview(row);
    for (qsizetype j = 0; j < roles.size(); ++j) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRect(10 + kRelRolePitch * j, kRelRoleTop, kRelRoleWidth, kRelRoleHeight));
        b->setTitle(roles[j]->name(), UIControlStateNormal);
        b->titleLabel()->setFont(relRoleFont());
        b->setTitleColor(relRoleTitle(), UIControlStateNormal);
        b->setTitleColor(relRoleSelectedTitle(), UIControlStateSelected);
        b->setBackgroundImage(centreStretched("btn_bg_gray"), UIControlStateNormal);
        b->setBackgroundImage(centreStretched("btn_bg_orange"), UIControlStateSelected);
        // Each button keeps its own role's code: names are not unique across groups.
        b->setProperty(kCodeProperty, roles[j]->code());
        b->addTarget(this, &RelSelectVController::btnSeleted, UIControlEventTouchUpInside);
        row->addSubview(b);
        m_roleButtons.append(b);
    }
}

// Gives an empty string for a null button and for one that carries no code.
QString RelSelectVController::codeOf(const UIButton* button) { return button ? button->property(kCodeProperty).toString() : QString(); }

void RelSelectVController::btnSeleted(UIButton* button)
{
    // The old button is cleared before the new one is set, so a second tap on the selected button
    // leaves it selected.
    if (m_selectBtn)
        m_selectBtn->setSelected(false);
    m_selectBtn = button;
    button->setSelected(true);
}

QString RelSelectVController::eventOfCode(const QString& code)
{
    static const QList<QPair<QString, QString>> events{{QStringLiteral("0001"), QStringLiteral("E1027")},
                                                        {QStringLiteral("0002"), QStringLiteral("E1028")},
                                                        {QStringLiteral("0003"), QStringLiteral("E1029")},
                                                        {QStringLiteral("0004"), QStringLiteral("E1030")},
                                                        {QStringLiteral("0005"), QStringLiteral("E1031")}};
    // The prefixes have equal length and differ, so at most one matches: "000203" gives E1028,
    // while "0006" matches none and btnOk then records no event.
    for (const auto& [prefix, event] : events)
        if (code.startsWith(prefix))
            return event;
    return QString();
}

void RelSelectVController::btnOk()
{
    // Nothing is sent until a role is picked, which is also the state after RefreshData.
    if (!m_selectBtn)
        return;
    m_relcode = codeOf(m_selectBtn);
    if (const QString event = eventOfCode(m_relcode); !event.isEmpty())
        OLAnalyticsEvent(event);
    RelationRequest::send(this, m_relcode, QString());
}
