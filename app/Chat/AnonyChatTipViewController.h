#pragma once
// The anonymous chat tip: shown once over a chat with someone who is not a relative, it tells the user that the
// two of them talk under their mask names and pictures. The button "我知道了" closes it and runs the completion,
// which brings in the stranger banner. It lies over the chat screen's view as a child screen (the chat stays
// visible under its dimmed backdrop) and goes away with its button.
#include "uikit/UIKit.h"

#include <functional>

class AnonyChatTipViewController : public UIViewController {
    Q_OBJECT
public:
    std::function<void()> completeBlock;
    UIView* viewContent = nullptr;
    UIButton* btnConfirm = nullptr;
    UILabel* lblTitle = nullptr;
    UILabel* lblText = nullptr;

    static QString titleText() { return QStringLiteral("匿名聊天"); }
    static QString bodyText()
    {
        return QStringLiteral("Ta还不是你的亲友。你们聊天时，对方看到的是你的匿名昵称和头像；加为好友之前，请不要透露电话和住址。");
    }

    // Lays the tip over PARENT's view, as its child.
    void showOver(UIViewController* parent);
    void btnConfirmClicked();

protected:
    void viewDidLoad() override;

private:
    void centreContent();
};
