#pragma once
// The rows of the one-to-one chat screen: MessageItem is one message with the row's time text, its bubble text
// laid out once (QHLabelData) and the upload progress of a picture or video being sent. Bubble texts go through
// the markup route (CustomMethod, MarkupParser, QHAttributedLabel); one shared label measures every item.
#include "Common/MarkupParser.h"
#include "Manager/Model/OLMessage.h"
#include "uikit/UIGeometry.h"
#include "uikit/UITableView.h"

#include <QPointer>
#include <QStringList>
#include <memory>

class QHAttributedLabel;


// A bubble text parsed and laid out: the links, phone numbers and e-mail addresses found in it, the attributed
// string with its emoticon boxes, and the label frame that fits it.
struct QHLabelData {
    bool isPlainText = false;
    QStringList httpArr;
    QStringList phoneNumArr;
    QStringList emailArr;
    NSAttributedString attString;
    QList<MarkupImage> images;
    CGRect labelRect;
};
using QHLabelDataPtr = std::shared_ptr<QHLabelData>;

class MessageItem {
public:
    // The widest a bubble text is laid out.
    static constexpr CGFloat kMaxTextWidth = 200;

    MessageItem() = default;
    explicit MessageItem(OLMessagePtr message) : m_message(std::move(message)) {}

    const OLMessagePtr& message() const { return m_message; }
    // Stores the message; the next height is measured again.
    void setMessage(const OLMessagePtr& message);
    const QString& time() const { return m_time; }
    void setTime(const QString& time) { m_time = time; }
    const QHLabelDataPtr& labelData() const { return m_labelData; }
    void setLabelData(const QHLabelDataPtr& data) { m_labelData = data; }
    UITableViewCell* cell() const { return m_cell; }
    void setCell(UITableViewCell* cell) { m_cell = cell; }
    // 0 to 1 while a picture or video is being sent; -1 when no progress is shown.
    float progress() const { return m_progress; }
    void setProgress(float progress) { m_progress = progress; }

    // Height of the laid-out bubble text in whole points (a business card's text when it has one); laid out on
    // first need with the shared measuring label and kept, except a height of 0, which is measured again.
    int lableHeight();

    // Lays TEXT (a message's content, as stored) out into LABEL: links, phone numbers and e-mail addresses become
    // the label's links (the first place each occurs), emoticon codes pictures; the label takes the size that
    // fits at most kMaxTextWidth wide and keeps its origin.
    static QHLabelDataPtr creatAttributedLabel(const QString& text, QHAttributedLabel* label);
    // Puts laid-out text into LABEL without parsing it again.
    static void applyLabelData(const QHLabelData& data, QHAttributedLabel* label);
    static QHAttributedLabel* measuringLabel();

    // A typed text as it is sent: its "<" and ">" escaped in the markup's own form and wrapped in one font
    // element, so the peer's parser never reads tags of the writer's.
    static QString wrappedText(const QString& typed);
    // A stored content without one leading "<font>" and one trailing "</font>" (the form peers send texts in).
    static QString unwrappedContent(const QString& content);
    // The text a person typed, from a stored content (the wrapping taken off, the markup's escapes read back).
    static QString typedText(const QString& content);

private:
    OLMessagePtr m_message;
    QString m_time;
    QHLabelDataPtr m_labelData;
    QPointer<UITableViewCell> m_cell;
    float m_progress = -1;
    int m_lableHeight = 0;
};
using MessageItemPtr = std::shared_ptr<MessageItem>;
