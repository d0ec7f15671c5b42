// The relation screens against devserver through the window, signed in as the demo user: from a relative's page
// whose relation is not noted, "直系亲属" and a role send that role's code and the screens return to the page that
// opened them, found on the stack by identity whatever lies between (and on a stack too short to hold two screens
// below, to the screen under them). The role list keeps each button's own code when two groups share a name; the
// typed relation takes five characters at most and sends nothing empty; a refusal at once ends the waiting
// overlay with its text. The confirmation pop-up shows over its page for a person without an account only, with
// the description of every kind of relation, invites by SMS and holds its page weakly. The remark page keeps to
// ten characters and returns once the service took the remark.
#include "contact_service_fixture.h"
#include "clone_paths.h"

#include "Contact/BuddyHeaderView.h"
#include "Contact/ContactMemoNameViewController.h"
#include "Contact/ModComfirmController.h"
#include "Contact/RelInputVController.h"
#include "Contact/RelSelectVController.h"
#include "Contact/RelTypesTController.h"
#include "Contact/RelationRequest.h"
#include "Helper/OLRelationHelper.h"
#include "Login/WXApiWrap.h"
#include "outside_standins.h"
#include "sms/MFMessageComposeViewController.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

class RelationScreensOnService : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        ModComfirmController::getInstance()->Hide();
        MFMessageComposeViewController::setSender(nullptr);
        ContactServiceFixture::TearDown();
    }
    // A new account linked to the demo user as a relative whose relation is not noted yet; its user id.
    QString unnotedRelative(const QString& mobile)
    {
        const QJsonObject demo = h.server()->postJson(QStringLiteral("/test/fixtures/demo"), QJsonObject{});
        const QJsonObject seeded = h.server()->postJson(
            QStringLiteral("/test/people/seed"), QJsonObject{{"people", QJsonArray{QJsonObject{{"mobile", mobile}, {"realName", "钱多多"}, {"gender", 1}}}}});
        const QString id = seeded.value("userIds").toArray().first().toString();
        h.server()->postJson(QStringLiteral("/test/relatives/link"),
                             QJsonObject{{"a", demo.value("userId")}, {"b", id}, {"noted", false}});
        return id;
    }
    // The role button titled NAME of the role list.
    static UIButton* role(RelSelectVController* list, const QString& name)
    {
        for (UIButton* b : list->roleButtons())
            if (b->currentTitle() == name)
                return b;
        return nullptr;
    }
    // Taps the role button, scrolling its strip to it first as a finger would.
    static void tapRole(UIButton* b)
    {
        ASSERT_TRUE(b);
        if (auto* strip = qobject_cast<UIScrollView*>(b->superview()))
            strip->setContentOffset(CGPoint(std::max<CGFloat>(0, b->frame().x() - 10), 0));
        uitest::tap(b);
    }
    // The relation screens pushed over SCREENS (the last one opens them), as the navigation interface pushes them.
    RelTypesTController* openRelationList(UIViewController* opener, const OLBuddyPtr& b)
    {
        delegate->showSelectRelation(opener, b);
        window->layoutTreeIfNeeded();
        return qobject_cast<RelTypesTController*>(nav->topViewController());
    }
};

TEST_F(RelationScreensOnService, APickedRoleIsSentAndTheScreensReturnToTheOpeningPage)
{
    const QString id = unnotedRelative(QStringLiteral("13712349001"));
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(id) != nullptr; }, 15000));
    BuddyAccountController* page = openAccountPage(id);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->lbRelection()->text(), QStringLiteral("还未备注亲友关系"));

    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(BuddyAccountController::RowRelation, 0));
    auto* kinds = qobject_cast<RelTypesTController*>(nav->topViewController());
    ASSERT_TRUE(kinds) << "the relation row opens the relation list";
    EXPECT_EQ(kinds->lbDesc()->text(), QStringLiteral("您确认钱多多是您的:"));
    uitest::tapRow(kinds->tableView(), NSIndexPath::indexPathForRow(RelTypesTController::RowSelect, 0));
    auto* roles = qobject_cast<RelSelectVController*>(nav->topViewController());
    ASSERT_TRUE(roles) << "直系亲属 opens the role list";
    window->layoutTreeIfNeeded();

    uitest::tap(roles->okButton());
    EXPECT_EQ(nav->topViewController(), roles) << "OK without a role sends nothing";
    EXPECT_FALSE(delegate->hud());
    tapRole(role(roles, QStringLiteral("妈妈")));
    tapRole(role(roles, QStringLiteral("爸爸")));
    EXPECT_FALSE(role(roles, QStringLiteral("妈妈"))->isSelected()) << "one role at a time";
    EXPECT_TRUE(role(roles, QStringLiteral("爸爸"))->isSelected());
    uitest::tap(roles->okButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(buddies->getBuddyInList(id)->relateionCode(), QStringLiteral("101")) << "爸爸's code was sent";
    EXPECT_EQ(page->lbRelection()->text(), QStringLiteral("还未备注亲友关系")) << "the relative has not accepted yet";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

// The screens return to the page that opened them, found by identity: with another screen between the page and
// the relation list, and on a stack with only one screen under the role list.
TEST_F(RelationScreensOnService, TheScreensReturnToTheirOpenerWhateverTheStackHolds)
{
    const QString id = unnotedRelative(QStringLiteral("13712349002"));
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getBuddyInList(id) != nullptr; }, 15000));
    const OLBuddyPtr b = buddies->getBuddyInList(id);
    UIViewController* root = nav->topViewController();

    // The page, then a screen it opened, then the relation screens opened by the page.
    BuddyAccountController* page = openAccountPage(id);
    ASSERT_TRUE(page);
    auto* between = new UIViewController;
    nav->pushViewController(between, false);
    RelTypesTController* kinds = openRelationList(page, b);
    ASSERT_TRUE(kinds);
    uitest::tapRow(kinds->tableView(), NSIndexPath::indexPathForRow(RelTypesTController::RowInput, 0));
    auto* input = qobject_cast<RelInputVController*>(nav->topViewController());
    ASSERT_TRUE(input) << "其他亲属 opens the typed relation";
    uitest::type(input->txtInput(), QStringLiteral("二舅"));
    uitest::tap(input->btnSure());
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() != input; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(nav->topViewController(), page) << "back on the opener, not two places below";
    EXPECT_EQ(b->customRelation(), QStringLiteral("二舅"));

    // The role list alone over the list: no opener on the stack, one screen under it.
    nav->popToViewController(root, false);
    UIViewController* alone = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("RelSelect"));
    ASSERT_TRUE(qobject_cast<RelSelectVController*>(alone));
    setBuddy(alone, b);
    nav->pushViewController(alone, false);
    window->layoutTreeIfNeeded();
    auto* roles = qobject_cast<RelSelectVController*>(alone);
    tapRole(role(roles, QStringLiteral("叔叔")));
    uitest::tap(roles->okButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == root; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
}

// "不认识此人": a person outside the list only closes the relation list; a relative is asked about first, then
// deleted, and the list closes once the service answered.
TEST_F(RelationScreensOnService, TheUnknownPersonButtonClosesOrDeletesAfterTheQuestion)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    UIViewController* root = nav->topViewController();
    auto stranger = std::make_shared<OLBuddy>();
    stranger->setFriendId(QStringLiteral("88000001"));
    stranger->setName(QStringLiteral("路人甲"));
    RelTypesTController* kinds = openRelationList(root, stranger);
    ASSERT_TRUE(kinds);
    uitest::tap(kinds->btnDontKnow());
    EXPECT_TRUE(uitest::alertMessages().isEmpty()) << "nobody to delete, nothing to ask";
    EXPECT_EQ(nav->topViewController(), root);

    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* page = openAccountPage(relative->friendId());
    ASSERT_TRUE(page);
    kinds = openRelationList(page, relative);
    ASSERT_TRUE(kinds);
    uitest::tap(kinds->btnDontKnow());
    ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("确认对方不是你的亲友么？确认后，对方将会从你的亲友列表中删除")});
    uitest::tapSheetButton(UIAlertView::visibleAlerts().first(), QStringLiteral("确定"));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_FALSE(buddies->getBuddyInList(relative->friendId())) << "the relative left the list";
}

// Two roles of one name in different groups: each button sends its own code.
TEST_F(RelationScreensOnService, EachRoleButtonSendsItsOwnCode)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    const OLRelationHelper twins(QString::fromStdString(oltest::sourcePath("tests/app/contact/data/twin_roles.xml")));
    ASSERT_EQ(twins.groupList().size(), 2);
    for (const char* code : {"501", "601"}) {
        SCOPED_TRACE(code);
        auto* roles = new RelSelectVController;
        roles->setRelationHelper(&twins);
        setBuddy(roles, plainRelative());
        nav->pushViewController(roles, false);
        window->layoutTreeIfNeeded();
        UIButton* chosen = nullptr;
        for (UIButton* b : roles->roleButtons())
            if (RelSelectVController::codeOf(b) == QLatin1String(code))
                chosen = b;
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->currentTitle(), QStringLiteral("表哥"));
        tapRole(chosen);
        uitest::tap(roles->okButton());
        EXPECT_EQ(roles->relcode(), QLatin1String(code));
        oltest::waitUntil([&] { return nav->topViewController() != roles || !uitest::alertMessages().isEmpty(); }, 15000);
        uitest::dismissAlerts();
        nav->popToViewController(nav->viewControllers().first(), false);
    }
}

TEST_F(RelationScreensOnService, TheTypedRelationKeepsToFiveCharactersAndARefusalAtOnceEndsTheOverlay)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    // A person the manager refuses at once (no id, no number).
    auto nobody = std::make_shared<OLBuddy>();
    nobody->setFriendId(QString());
    nobody->setName(QStringLiteral("无名"));
    auto* input = qobject_cast<RelInputVController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("RelInput")));
    ASSERT_TRUE(input);
    setBuddy(input, nobody);
    nav->pushViewController(input, false);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(input->txtInput()->placeholder(), QStringLiteral("无名是您的"));

    uitest::tap(input->btnSure());
    EXPECT_FALSE(delegate->hud()) << "an empty field sends nothing";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    uitest::type(input->txtInput(), QStringLiteral("远房表舅公"));
    uitest::type(input->txtInput(), QStringLiteral("的"));
    EXPECT_EQ(input->txtInput()->text(), QStringLiteral("远房表舅公")) << "a sixth character is refused";
    uitest::press(Qt::Key_Backspace);
    EXPECT_EQ(input->txtInput()->text(), QStringLiteral("远房表舅")) << "deleting always works";
    input->txtInput()->insertText(QStringLiteral("公公")); // a paste
    EXPECT_EQ(input->txtInput()->text(), QStringLiteral("远房表舅")) << "a paste that would make six is refused whole";

    uitest::tap(input->btnSure());
    EXPECT_FALSE(delegate->hud()) << "the refusal ended the waiting overlay";
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), QStringLiteral("提示"));
    EXPECT_FALSE(UIAlertView::visibleAlerts().first()->message().isEmpty());
    EXPECT_EQ(nav->topViewController(), input) << "the input stays for another try";
}

TEST_F(RelationScreensOnService, ThePopUpShowsForPeopleWithoutAnAccountAndHoldsItsPageWeakly)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    auto sms = std::make_unique<MFScriptedMessageSender>();
    MFScriptedMessageSender* sender = sms.get();
    MFMessageComposeViewController::setSender(std::move(sms));
    ModComfirmController* pop = ModComfirmController::getInstance();
    const auto post = [](const QString& friendId, const QString& code, const QString& custom) {
        QVariantMap info{{kSelectRelectFriendId, friendId}};
        if (!code.isEmpty())
            info.insert(kSelectRelectCode, code);
        if (!custom.isEmpty())
            info.insert(kSelectRelectCustom, custom);
        NSNotificationCenter::defaultCenter()->postNotificationName(kSelectRelectMode, QVariant(), info);
    };
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    const OLBuddyPtr stranger = buddies->findOrCreateBuddyExt(QStringLiteral("13712349100"), false);
    stranger->setName(QStringLiteral("孙二舅"));
    const OLBuddyPtr registered = plainRelative();
    ASSERT_TRUE(registered);

    auto* page = new UIViewController;
    nav->pushViewController(page, false);
    pop->setShowParent(page);
    const struct {
        const char* name;
        OLBuddyPtr person;
        bool selfAsked;
        QString code, custom;
        bool shown;
        QString desc;
    } cases[] = {
        {"a typed relation", stranger, true, QString(), QStringLiteral("二舅"), true, QStringLiteral("设置孙二舅为您的 二舅")},
        {"a role", stranger, true, QStringLiteral("101"), QString(), true, QStringLiteral("设置孙二舅为您的 爸爸")},
        {"asked by the other side", stranger, false, QStringLiteral("102"), QString(), true, QStringLiteral("确认孙二舅设置您为 妈妈")},
        {"no relation", stranger, true, QString(), QString(), false, QString()},
        {"a person with an account", registered, true, QStringLiteral("101"), QString(), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pop->Hide();
        c.person->setIsSelfRequestRelation(c.selfAsked);
        post(c.person->isRegistered() ? c.person->friendId() : c.person->mobile(), c.code, c.custom);
        EXPECT_EQ(pop->IsShow(), c.shown);
        EXPECT_EQ(pop->view()->superview() == page->view(), c.shown) << "over the page that opened the relation screens";
        if (c.shown) {
            EXPECT_EQ(pop->lbDesc()->text(), c.desc);
        }
    }
    stranger->setIsSelfRequestRelation(true);

    // The SMS button hands the sheet the number and the invitation; a sent message closes the pop-up.
    post(stranger->mobile(), QString(), QStringLiteral("二舅"));
    ASSERT_TRUE(pop->IsShow());
    window->layoutTreeIfNeeded();
    uitest::tap(pop->btnSMS());
    auto* sheet = qobject_cast<MFMessageComposeViewController*>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet) << "the SMS sheet is presented";
    EXPECT_EQ(sheet->recipients(), QStringList{stranger->mobile()});
    EXPECT_FALSE(sheet->body().isEmpty());
    uitest::tap(sheet->sendButton());
    ASSERT_TRUE(oltest::waitUntil([pop] { return !pop->IsShow(); }, 15000));
    ASSERT_EQ(sender->sent().size(), 1);
    EXPECT_EQ(sender->sent().first().recipients, QStringList{stranger->mobile()});

    // The WeChat button sends the invitation as a text to a chat; WeChat's answer that it was sent closes the pop-up.
    QList<SendMessageToWXReq> toWeChat;
    WXApi::setBackend(std::make_unique<oltest::SentToWeChat>(&toWeChat));
    post(stranger->mobile(), QString(), QStringLiteral("二舅"));
    ASSERT_TRUE(pop->IsShow());
    window->layoutTreeIfNeeded();
    uitest::tap(pop->btnWeixin());
    ASSERT_EQ(toWeChat.size(), 1);
    EXPECT_TRUE(toWeChat.first().bText);
    EXPECT_EQ(toWeChat.first().scene, 0);
    EXPECT_EQ(toWeChat.first().text, pop->getMsgDescription());
    EXPECT_TRUE(pop->IsShow()) << "it waits for WeChat's answer";
    SendMessageToWXResp sent;
    sent.errCode = WXSuccess;
    WXApiWrap::getInstance()->onResp(sent);
    EXPECT_FALSE(pop->IsShow());
    WXApi::setBackend(nullptr);

    // The page goes away: the pop-up forgets it and shows nowhere.
    post(stranger->mobile(), QString(), QStringLiteral("二舅"));
    ASSERT_TRUE(pop->IsShow());
    nav->popViewControllerAnimated(false);
    delete page;
    EXPECT_EQ(pop->showParent(), nullptr);
    post(stranger->mobile(), QString(), QStringLiteral("二舅"));
    EXPECT_FALSE(pop->IsShow());
}

TEST_F(RelationScreensOnService, TheRemarkPageKeepsToTenCharactersAndReturnsOnceSaved)
{
    demoUserSignedIn();
    ASSERT_TRUE(openContactsTab());
    const OLBuddyPtr relative = plainRelative();
    ASSERT_TRUE(relative);
    BuddyAccountController* below = openAccountPage(relative->friendId());
    ASSERT_TRUE(below);
    auto* memo = qobject_cast<ContactMemoNameViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Contact"))->instantiateViewControllerWithIdentifier(QStringLiteral("ContactMemoName")));
    ASSERT_TRUE(memo);
    setBuddy(memo, relative);
    nav->pushViewController(memo, false);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(memo->title(), QStringLiteral("备注名"));
    EXPECT_EQ(memo->textField()->placeholder(), QStringLiteral("请输入备注名"));
    uitest::type(memo->textField(), QStringLiteral("我最亲爱的三叔叔呀"));
    uitest::type(memo->textField(), QStringLiteral("呀"));
    EXPECT_EQ(memo->textField()->text().size(), 10);
    uitest::type(memo->textField(), QStringLiteral("了"));
    EXPECT_EQ(memo->textField()->text(), QStringLiteral("我最亲爱的三叔叔呀呀")) << "an eleventh character is refused";
    for (int i = 0; i < 6; ++i)
        uitest::press(Qt::Key_Backspace);
    memo->textField()->insertText(QStringLiteral("三叔叔吗呀啊哈")); // a paste
    EXPECT_EQ(memo->textField()->text(), QStringLiteral("我最亲爱")) << "a paste longer than the room left is refused whole";
    uitest::type(memo->textField(), QStringLiteral("的三叔"));
    memo->navigationItem()->rightBarButtonItem()->trigger();
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == below; }, 15000))
        << uitest::alertMessages().join(u'|').toStdString();
    EXPECT_EQ(relative->alias(), QStringLiteral("我最亲爱的三叔"));
    ASSERT_TRUE(oltest::waitUntil([below] { return below->header()->lbName()->text() == QStringLiteral("我最亲爱的三叔"); }, 5000));
}

} // namespace
