// Binding a television from the settings against devserver: the empty list, the ways of binding, a scanned code
// that is no television code (the scanner comes back), a scanned television code filling the form, a wrong
// password, the 16-character limit, the binding that returns to the list after a second, and removing it again.
#include "main_fixture.h"

#include "QRCode/QRCodeViewControllers.h"
#include "Setting/SetTvmBindControllers.h"
#include "qr/QRCodeGenerator.h"

#include <QPainter>

namespace {

class TelevisionBindingTest : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        AVCaptureDevice::setDefaultDeviceFactory(nullptr);
        MainScreenFixture::TearDown();
    }
    // Holds TEXT's code up in the television scanner's window.
    void holdUp(QRCodeTvmVController* scanner, const QString& text)
    {
        const CGRect preview = scanner->preview()->frame();
        const CGRect look = scanner->viewLook()->frame();
        QImage frame(preview.size().toSize(), QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.drawImage(look.topLeft(), QRCodeGenerator::qrImageForString(text, float(look.width())).pixmap().toImage());
        p.end();
        ASSERT_TRUE(camera->pushFrame(frame));
    }
    std::shared_ptr<AVCaptureScriptedDevice> camera = std::make_shared<AVCaptureScriptedDevice>();
};

TEST_F(TelevisionBindingTest, ScanBindAndRemoveATelevision)
{
    ASSERT_NE(signIn(), nullptr);
    AVCaptureDevice::setDefaultDeviceFactory([this] { return camera; });
    auto* list = qobject_cast<SetTvmBindListController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"))->instantiateViewControllerWithIdentifier(QStringLiteral("BindList")));
    ASSERT_NE(list, nullptr);
    stack()->pushViewController(list, false);

    // No television: the tall header and one help row that cannot be deleted.
    UITableView* table = list->tableView();
    EXPECT_TRUE(list->noData());
    ASSERT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 1);
    EXPECT_EQ(list->tableViewCellForRowAtIndexPath(table, NSIndexPath(0, 0))->textLabel()->text(), QStringLiteral("如何绑定电视账号"));
    EXPECT_FALSE(list->tableViewCanEditRowAtIndexPath(table, NSIndexPath(0, 0)));
    EXPECT_EQ(table->tableHeaderView()->frame().height(), 222);

    const QJsonObject tv = h.server()->postJson(QStringLiteral("/test/television"), {{"password", "tv-pass-7"}});
    const QString number = tv.value("mobileNo").toString();
    ASSERT_TRUE(number.startsWith(QStringLiteral("600")));

    // The ways of binding, then the scanner.
    list->addTV();
    auto* types = waitForPushed<SetTvmBindTypesController>();
    ASSERT_NE(types, nullptr);
    uitest::tapRow(types->tableView(), NSIndexPath(0, 1));
    auto* scanner = waitForPushed<QRCodeTvmVController>();
    ASSERT_NE(scanner, nullptr);

    // "&passport:" without a later "&" is no television code: the alert, and a scanner is up again.
    holdUp(scanner, QStringLiteral("tv&passport:") + number);
    ASSERT_TRUE(oltest::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }, 10000));
    EXPECT_EQ(alertMessages().value(0), QStringLiteral("该二维码不能被托维玛识别"));
    dismissAlerts();
    auto* again = waitForPushed<QRCodeTvmVController>();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, scanner);
    EXPECT_TRUE(again->isScanning());

    // A television code: the form with the account, the password field focused.
    holdUp(again, QStringLiteral("tv&passport:") + number + QStringLiteral("&k=1"));
    auto* form = waitForPushed<SetTvmBindTVViewController>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->txtName()->text(), number);
    EXPECT_TRUE(form->txtPassword()->isFirstResponder());
    // The scanners have left the stack: home, list, ways of binding, form.
    EXPECT_EQ(stack()->viewControllers().size(), 4);

    type(form->txtPassword(), QStringLiteral("12345678901234567")); // the seventeenth character is refused
    EXPECT_EQ(form->txtPassword()->text(), QStringLiteral("1234567890123456"));
    tap(form->btnOk());
    ASSERT_TRUE(oltest::waitUntil([] { return !UIAlertView::visibleAlerts().isEmpty(); }, 15000));
    EXPECT_EQ(alertMessages().value(0), QStringLiteral("绑定电视失败,原因:哎，密码好像不对吧?"));
    dismissAlerts();

    form->txtPassword()->setText(QString());
    type(form->txtPassword(), QStringLiteral("tv-pass-7"));
    tap(form->btnOk());
    // A second after the toast the form returns to the list, which lists the television.
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == list; }, 15000));
    ASSERT_TRUE(oltest::waitUntil([&] { return !list->noData(); }, 15000));
    ASSERT_EQ(list->buddyList().size(), 1);
    const OLBuddyPtr bound = list->buddyList().first();
    EXPECT_EQ(list->tableViewCellForRowAtIndexPath(table, NSIndexPath(0, 0))->textLabel()->text(),
              QStringLiteral("电视账号:%1(%2)").arg(bound->friendId(), bound->name()));
    EXPECT_EQ(table->tableHeaderView()->frame().height(), 0);

    // Removing it takes the row away at once; the buddy list's update brings the help row back.
    ASSERT_TRUE(list->tableViewCanEditRowAtIndexPath(table, NSIndexPath(0, 0)));
    uitest::swipeToDelete(table, NSIndexPath(0, 0));
    EXPECT_TRUE(list->buddyList().isEmpty());
    ASSERT_TRUE(oltest::waitUntil([&] { return list->noData(); }, 15000));
    EXPECT_EQ(list->tableViewCellForRowAtIndexPath(table, NSIndexPath(0, 0))->textLabel()->text(), QStringLiteral("如何绑定电视账号"));
    EXPECT_TRUE(alertMessages().isEmpty());
}

} // namespace
