#pragma once
// The bottom of both chat screens (ChatViewController, GroupVC), which derive from it: the container at the foot
// of the view holding the input bar (the chat storyboard's "ChatInputView", or a new one) as a child screen, and
// the hold-to-talk record tip over the view. The bar's record calls go to the tip, and while a recording runs
// the tip turns off touches of the bar and, when the screen names one, of its rows. The screen answers the rest
// of the bar's calls and the tip's finished recordings itself.
#include "ChatInputViewController.h"
#include "RecordTipImpl.h"

#include <QPointer>

class ChatInputHost : public ChatInputViewDelegate, public RecordTipDelegate {
public:
    ~ChatInputHost() override;

    ChatInputViewController* inputController() const { return m_inputController; }
    UIView* inputContainer() const { return m_inputContainer; }
    RecordTipImpl* recordTip() const { return m_recordTip; }

    // ChatInputViewDelegate: the record calls of the bar's talk button.
    void startRecord() override;
    void stopAndSendRecord() override;
    void cancelRecord() override;
    void showEnterTip() override;
    void showExitTip() override;

    // RecordTipDelegate: touches off while a recording runs, and on again.
    void onDisableInput() override;
    void onEnableInput() override;

protected:
    // Builds the container of WIDTH and BAR_HEIGHT at the foot of SCREEN's view (following its width and bottom), the bar
    // in it with this host as its delegate (video and audio calls off: the screen turns on what else it offers)
    // and the record tip. ROWS, when given, take no touches while a recording runs.
    void buildInputArea(UIViewController* screen, CGFloat width, CGFloat barHeight, UIView* rows);

private:
    QPointer<ChatInputViewController> m_inputController;
    UIView* m_inputContainer = nullptr;
    RecordTipImpl* m_recordTip = nullptr;
    QPointer<UIView> m_rows;
};
