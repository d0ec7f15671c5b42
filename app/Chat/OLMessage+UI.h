#pragma once
// OLMessage(UI): the geometry of a chat row. A message of the chat screen is wrapped with the values the screen
// attaches (the sender record, the time bar's text, whether it is a group chat) and the rich text of its content;
// every frame is plain arithmetic over the message's fields and the screen width W (the main screen's width
// unless a width is given). The rich texts and their sizes are computed once per wrapper.
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLMessage.h"
#include "uikit/UILabel.h"
#include "uikit/UIGeometry.h"

#include <QString>
#include <memory>
#include <optional>

class OLMessageUI {
public:
    explicit OLMessageUI(OLMessagePtr message, CGFloat screenWidth = 0);

    const OLMessagePtr& message() const { return m_message; }
    OLMessage* operator->() const { return m_message.get(); }

    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& v) { m_buddy = v; }
    const QString& displayTime() const { return m_displayTime; }
    void setDisplayTime(const QString& v) { m_displayTime = v; }
    bool isGroupMsg() const { return m_isGroupMsg; }
    void setIsGroupMsg(bool v) { m_isGroupMsg = v; }

    // W: the width given at construction, else the main screen's.
    CGFloat screenWidth() const;

    const NSAttributedString& contentAttributedString() const;
    CGSize getTextActualSize() const;
    CGFloat maxTextWidth() const { return screenWidth() - 122; }
    CGFloat maxMemberDisplayNameWidth() const { return screenWidth() / 3; }
    CGFloat maxPlayButtonWidth() const { return 2 * screenWidth() / 3; }
    float contentHeight() const;

    CGRect portraitFrame() const;
    CGRect timeBarFrame() const;
    CGRect memberDisplayNameFrame() const;
    bool shouldShowMemberDisplayName() const;
    QString buddyDisplayName() const;
    CGRect errorInfoFrame() const;
    CGRect indicatorFrame() const;

    CGRect textTextBkFrame() const;
    CGRect textTextFrame() const;
    CGRect textErrorFrame() const;
    CGRect textIndicatorFrame() const;

    int getImageWidth() const;
    int getImageHeight() const;
    CGRect picturePictureViewFrame() const;
    CGRect pictureErrorFrame() const;
    CGRect pictureIndicatorFrame() const;

    int calculateVoicePlayButtonLength() const;
    CGRect voicePlayButtonFrame() const;
    CGRect voiceDurationFrame() const;
    CGRect voiceImgUnreadFrame() const;
    CGRect voiceErrorFrame() const;
    CGRect voiceIndicatorFrame() const;

    unsigned getTipInfoMaxWidth() const;
    CGSize getTipTextActualSize() const;
    CGRect tipInfoFrame() const;

    QString getTimeString() const;
    QString getChatHistoryText() const;
    CGSize getChatHistoryTextActualSize() const;
    CGRect chatBackgroundFrame() const;
    CGRect chatTextFrame() const;
    CGRect chatTypeIconFrame() const;

    CGSize getOperationTitleActualSize() const;
    CGSize getOperationContentActualSize() const;
    CGSize getOperationTimeActualSize() const { return CGSize(63, 15); }
    CGRect operationBackgroundFrame() const;
    CGRect operationTitleFrame() const;
    CGRect operationTimeFrame() const;
    CGRect operationImageFrame() const;
    CGRect operationContentFrame() const;
    CGRect operationBottomBarFrame() const;

    CGSize getShareTipTextActualSize() const;
    CGFloat maxShareContentWidth() const { return 44480 / screenWidth(); }
    // Null for types other than 30 to 33.
    const std::optional<NSAttributedString>& shareContentAttributedString() const;
    CGSize getShareContentActualSize() const;
    CGRect shareBackgroundFrame() const;
    CGRect shareTitleFrame() const;
    CGRect shareSnapshotFrame() const;
    CGRect shareContentFrame() const;
    CGRect shareLineFrame() const;
    CGRect shareViewDetailFrame() const;
    // The web page of a shared quiz question (query values percent-encoded).
    QString questionShareUrl() const;
    QString questionShareUrl(const QString& pageAddress) const;

    // Size of a text in the system font of a size, wrapped at a width (0: one line).
    static CGSize textSize(const QString& text, qreal fontSize, CGFloat width = 0);
    // The rich text of a person's text at a font size, in the chat's text colour.
    static NSAttributedString chatAttributedString(const QString& text, qreal fontSize);
    // The call duration: "mm:ss", "hh:mm:ss", or "d天 hh:mm:ss" from a day on.
    static QString durationText(int seconds);

private:
    bool isSent() const;
    CGFloat rowTop() const;
    CGFloat bubbleTop() const;
    CGFloat bubbleX(CGFloat width) const;
    QString trimmedOperationContent() const;

    OLMessagePtr m_message;
    CGFloat m_width = 0;
    OLBuddyPtr m_buddy;
    QString m_displayTime;
    bool m_isGroupMsg = false;
    mutable std::optional<NSAttributedString> m_content;
    mutable std::optional<CGSize> m_contentSize;
    mutable bool m_shareBuilt = false;
    mutable std::optional<NSAttributedString> m_share;
    mutable std::optional<CGSize> m_shareSize;
};
using OLMessageUIPtr = std::shared_ptr<OLMessageUI>;
