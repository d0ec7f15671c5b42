/*
 * Puts the input bar at the foot of a chat screen and passes its talk button's calls to the record
 * tip. buildInputArea must run before the record calls, which use m_recordTip directly. During a
 * recording the tip calls back here to block and later restore touches.
 */
#include "ChatInputHost.h"

#include "OrvaleFaceAppDelegate.h"

ChatInputHost::~ChatInputHost()
{
    // The emoticon keyboard is the process's: it leaves before the screen's views go.
    if (m_inputController)
        m_inputController->releaseEmotionKeyboard();
}

void ChatInputHost::buildInputArea(UIViewController* screen, CGFloat W, CGFloat barHeight, UIView* rows)
{
    UIView* v = screen->view();
    const CGFloat H = v->bounds().height();
    m_rows = rows;
    m_inputContainer = new UIView(CGRect(0, H - barHeight, W, barHeight));
    m_inputContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    v->addSubview(m_inputContainer);

    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->chatStory() : nullptr;
    // Without an application object, a storyboard or a matching screen in it, the cast gives null
    // and a plain bar is made.
    auto* input = qobject_cast<ChatInputViewController*>(story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("ChatInputView")) : nullptr);
    m_inputController = input ? input : new ChatInputViewController;
    // The type is set before view() is first called, because loading the view chooses the visible
    // buttons by it.
    m_inputController->setInputType(0);
    m_inputController->setDelegate(this);
    m_inputController->view()->setFrame(CGRect(0, 0, W, barHeight));
    m_inputController->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_inputContainer->addSubview(m_inputController->view());
    screen->addChildViewController(m_inputController);
    m_inputController->enableVideo(false);
    m_inputController->enableAudio(false);

    m_recordTip = new RecordTipImpl(v, screen);
    m_recordTip->setDelegate(this);
}

void ChatInputHost::startRecord() { m_recordTip->startRecord(); }
void ChatInputHost::stopAndSendRecord() { m_recordTip->stopAndSendRecord(); }
void ChatInputHost::cancelRecord() { m_recordTip->cancelRecord(); }
void ChatInputHost::showEnterTip() { m_recordTip->showEnterTip(); }
void ChatInputHost::showExitTip() { m_recordTip->showExitTip(); }

void ChatInputHost::onDisableInput()
{
    // Both pointers are QPointers, so a bar or rows already destroyed are simply skipped.
    if (m_inputController)
        m_inputController->view()->setUserInteractionEnabled(false);
    if (m_rows)
        m_rows->setUserInteractionEnabled(false);
}

void ChatInputHost::onEnableInput()
{
    if (m_inputController)
        m_inputController->view()->setUserInteractionEnabled(true);
    if (m_rows)
        m_rows->setUserInteractionEnabled(true);
}
