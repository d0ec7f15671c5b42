/*
 * Works out where the parts of a chat row go and how tall the row is. Frames build on one another:
 * rowTop leaves room for the time bar, bubbleTop adds the member name line, bubbleX picks the
 * side, and a bubble's inner parts and outer marks are placed from its background. Rich texts and
 * their sizes are kept from first use, so later changes to the message's text don't reach them.
 * The time text, sender and group flag are read on each call, so set them before taking a height
 * or frame.
 */
#include "OLMessage+UI.h"
#include "Chat/ChatStyle.h"
#include "MessageItem.h"

#include "Common/NSAttributedString+UI.h"
#include "Common/NSString+UI.h"
#include "Common/OLBuddy+Ext.h"
#include "Base/OLFactory.h"
#include "Manager/OLConfigManager.h"
#include "Manager/Model/OLShare.h"
#include "uikit/UIScreen.h"

#include <QFontMetricsF>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace {
constexpr CGFloat kPortrait = ChatStyle::kRowPortrait;
constexpr CGFloat kPortraitMargin = ChatStyle::kRowPortraitMargin;
constexpr CGFloat kTimeBar = ChatStyle::kRowTimeBar;
constexpr CGFloat kMemberLine = ChatStyle::kRowMemberLine;

// These two ranges match the cases of getChatHistoryText. A type added here alone would get a row
// height but no text.
bool isCallRecord(int type) { return (type >= 9 && type <= 12) || (type >= 50 && type <= 53); }
bool isShare(int type) { return type >= 30 && type <= 33; }
} // namespace

OLMessageUI::OLMessageUI(OLMessagePtr message, CGFloat screenWidth) : m_message(std::move(message)), m_width(screenWidth) {}

CGFloat OLMessageUI::screenWidth() const
{
    if (m_width > 0)
        return m_width;
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // The 320 fallback keeps a zero width out of the frames and out of maxShareContentWidth, which
    // divides by it.
    return w > 0 ? w : 320;
}

bool OLMessageUI::isSent() const { return m_message->isSend(); }

// The 62 points between the two values are the time bar's room, written as literals. contentHeight
// adds kTimeBar instead, so the two have to agree. The operation card repeats the same step as 10
// or 72 and 20 or 82.
CGFloat OLMessageUI::rowTop() const { return m_displayTime.isEmpty() ? 10 : 72; }

CGFloat OLMessageUI::bubbleTop() const { return rowTop() + (shouldShowMemberDisplayName() ? kMemberLine : 0); }

CGFloat OLMessageUI::bubbleX(CGFloat width) const
{
    // A sent bubble is placed by its right edge, so its x depends on its width. A received one
    // starts beside the portrait whatever its width.
    return isSent() ? screenWidth() - width - 5 - kPortrait - kPortraitMargin : kPortraitMargin + kPortrait + 5;
}

CGSize OLMessageUI::textSize(const QString& text, qreal fontSize, CGFloat width)
{
    if (text.isEmpty())
        return CGSizeZero;
    const QFontMetricsF fm(UIFont::systemFontOfSize(fontSize));
    if (width <= 0)
        return CGSize(std::ceil(fm.horizontalAdvance(text)), std::ceil(fm.height()));
    // The height of 1e7 stands for no limit, and words too long for the width are broken anywhere.
    // Results are rounded up so that a label of this size doesn't lose a fraction of a point.
    const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e7), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    return CGSize(std::ceil(qMin(r.width(), width)), std::ceil(r.height()));
}

NSAttributedString OLMessageUI::chatAttributedString(const QString& text, qreal fontSize)
{
    return NSStringUI::DTEmtionsAttributeString(text, true, NSStringUI::kDefaultCheckTypes, UIFont::systemFontOfSize(fontSize),
                                                ChatStyle::warmText());
}

QString OLMessageUI::durationText(int seconds)
{
    const int s = qMax(0, seconds);
    const int days = s / 86400, hours = (s / 3600) % 24, minutes = (s / 60) % 60, secs = s % 60;
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Days must be tested first because hours is already reduced modulo 24: 86400 seconds has
    // hours 0 and would otherwise show as "00:00". 90061 gives "1天 01:01:01", 3600 gives
    // "01:00:00" and 3599 gives "59:59". Negative input counts as 0.
    if (s >= 86400)
        return QStringLiteral("%1天 %2:%3:%4").arg(days).arg(two(hours), two(minutes), two(secs));
    if (hours == 0)
        return two(minutes) + QLatin1Char(':') + two(secs);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
}

// ---- common elements ----

const NSAttributedString& OLMessageUI::contentAttributedString() const
{
    // A text shows what its writer typed: peers send it wrapped in one font element with "<" and ">" escaped.
    if (!m_content)
        m_content = chatAttributedString(m_message->type() == OLMessageType::Text ? MessageItem::typedText(m_message->content())
                                                                                 : m_message->content(),
                                         14);
    return *m_content;
}

CGSize OLMessageUI::getTextActualSize() const
{
    // Null content is given no size without building the rich text; empty but non-null content is
    // measured like other text.
    if (!m_contentSize)
        m_contentSize = m_message->content().isNull() ? CGSizeZero
                                                      : NSAttributedStringUI::DTLabelSizeWithWidth(contentAttributedString(), maxTextWidth());
    return *m_contentSize;
}

CGRect OLMessageUI::timeBarFrame() const { return m_displayTime.isEmpty() ? CGRectZero : CGRect(0, 0, screenWidth(), kTimeBar); }

CGRect OLMessageUI::portraitFrame() const
{
    return CGRect(isSent() ? screenWidth() - kPortrait - kPortraitMargin : kPortraitMargin, rowTop(), kPortrait, kPortrait);
}

bool OLMessageUI::shouldShowMemberDisplayName() const
{
    // bubbleTop and contentHeight both ask this, so the bubble's shift and the extra row height
    // come and go together.
    return m_isGroupMsg && !isSent() && m_buddy && !buddyDisplayName().isEmpty();
}

QString OLMessageUI::buddyDisplayName() const
{
    if (!m_buddy)
        return {};
    return m_message->role() == 2 ? displayName(*m_buddy) : displayMaskName(*m_buddy);
}

CGRect OLMessageUI::memberDisplayNameFrame() const
{
    // A received row gets this frame even when no name is due, so the frame can't serve as the
    // test for showing the name.
    return isSent() ? CGRectZero : CGRect(56, rowTop(), screenWidth() / 3, kMemberLine);
}

CGRect OLMessageUI::errorInfoFrame() const
{
    // Types other than text, picture and audio have no place for an error mark; indicatorFrame
    // follows the same rule.
    switch (m_message->type()) {
    case OLMessageType::Text: return textErrorFrame();
    case OLMessageType::Picture: return pictureErrorFrame();
    case OLMessageType::Audio: return voiceErrorFrame();
    default: return CGRectZero;
    }
}

CGRect OLMessageUI::indicatorFrame() const
{
    switch (m_message->type()) {
    case OLMessageType::Text: return textIndicatorFrame();
    case OLMessageType::Picture: return pictureIndicatorFrame();
    case OLMessageType::Audio: return voiceIndicatorFrame();
    default: return CGRectZero;
    }
}

// ---- text bubble ----

CGRect OLMessageUI::textTextBkFrame() const
{
    const CGSize t = getTextActualSize();
    // The 14 is the padding on the portrait's side and the 12 the padding on the far side;
    // textTextFrame starts the text accordingly. Text lower than 22 gets the minimum bubble of 22
    // + 12 = 34, while text 40 high gets 52.
    const CGFloat w = t.width() + 14 + 12;
    const CGFloat h = t.height() < 22 ? 34 : t.height() + 12;
    return CGRect(bubbleX(w), bubbleTop(), w, h);
}

CGRect OLMessageUI::textTextFrame() const
{
    const CGSize t = getTextActualSize();
    const CGRect bk = textTextBkFrame();
    // Centres a low line in the minimum bubble: text 16 high gets a pad of 3 and starts 9 below
    // the bubble's top.
    const CGFloat pad = t.height() < 22 ? (22 - t.height()) / 2 : 0;
    const CGFloat h = isSent() ? bk.height() - 12 - 2 * pad : bk.height() - 12;
    return CGRect(isSent() ? bk.x() + 12 : bk.x() + 14, bk.y() + 6 + pad, bk.width() - 26, h);
}

CGRect OLMessageUI::textErrorFrame() const
{
    const CGRect bk = textTextBkFrame();
    // The mark stands outside the bubble on the side away from the portrait. On the left, 20 is
    // its own 16 plus a gap of 4; the indicator's 24 is likewise 20 plus 4.
    return CGRect(isSent() ? bk.x() - 20 : CGRectGetMaxX(bk) + 4, bk.y() + 9, 16, 16);
}

CGRect OLMessageUI::textIndicatorFrame() const
{
    const CGRect bk = textTextBkFrame();
    return CGRect(isSent() ? bk.x() - 24 : CGRectGetMaxX(bk) + 4, bk.y() + 7, 20, 20);
}

// ---- picture bubble ----

int OLMessageUI::getImageWidth() const { return m_message->imgWidth() < 1 ? 100 : m_message->imgWidth(); }
// Each side falls back to 100 separately. This also keeps the ratio in picturePictureViewFrame
// from dividing by zero.
int OLMessageUI::getImageHeight() const { return m_message->imgHeight() < 1 ? 100 : m_message->imgHeight(); }

CGRect OLMessageUI::picturePictureViewFrame() const
{
    const int w = getImageWidth(), h = getImageHeight();
    const float r = float(w) / float(h);
    float pw, ph;
    // Wide and square pictures are 100 high and at most 200 wide; tall ones are 135 high and at
    // least 33.75 wide. 1200 by 400 would be 300 wide and is cut to 200; 300 by 600 gives 67.5,
    // rounded up to 68. Past these limits the frame no longer has the picture's proportions.
    // contentHeight repeats the wide or tall test, so change both together.
    if (w >= h) {
        ph = 100;
        pw = qMin(200.0f, 100 * r);
    } else {
        ph = 135;
        pw = qMax(33.75f, 135 * r);
    }
    const CGFloat x = bubbleX(pw);
    return CGRect(std::ceil(x), std::ceil(bubbleTop()), std::ceil(pw), std::ceil(ph));
}

CGRect OLMessageUI::pictureErrorFrame() const
{
    const CGRect p = picturePictureViewFrame();
    return CGRect(isSent() ? p.x() - 20 : CGRectGetMaxX(p) + 4, p.y() + 9, 16, 16);
}

CGRect OLMessageUI::pictureIndicatorFrame() const
{
    const CGRect p = picturePictureViewFrame();
    return CGRect(isSent() ? p.x() - 24 : CGRectGetMaxX(p) + 4, p.y() + 7, 20, 20);
}

// ---- voice bubble ----

int OLMessageUI::calculateVoicePlayButtonLength() const
{
    const float a = float(screenWidth() - 186);
    const int length = m_message->mediaLength() == OLMessage::kUnsetLength ? 0 : m_message->mediaLength();
    // The button grows evenly up to 60 seconds from a base of 60 points. At width 320, a is 134:
    // 30 seconds gives 67 + 60 = 127, and 60 seconds or more gives 194. An unset or negative
    // length, or a screen narrower than 186, leaves the base of 60.
    int n = int(float(length) / 60.0f * a);
    if (float(n) > a)
        n = int(a);
    return qMax(0, n) + 60;
}

CGRect OLMessageUI::voicePlayButtonFrame() const
{
    const CGFloat w = calculateVoicePlayButtonLength();
    return CGRect(bubbleX(w), bubbleTop(), w, 34);
}

CGRect OLMessageUI::voiceDurationFrame() const
{
    const CGRect b = voicePlayButtonFrame();
    const int length = m_message->mediaLength() == OLMessage::kUnsetLength ? 0 : m_message->mediaLength();
    const CGSize s = textSize(QStringLiteral("%1\"").arg(length), 14);
    // The seconds sit inside the button, 9 from the edge away from the portrait.
    const CGFloat x = isSent() ? b.x() + 9 : CGRectGetMaxX(b) - 9 - s.width();
    return CGRect(x, b.y() + (b.height() - s.height()) / 2, s.width(), s.height());
}

CGRect OLMessageUI::voiceImgUnreadFrame() const
{
    const CGRect b = voicePlayButtonFrame();
    // The 5-point dot shares the top of the duration text and lies 4 inside the same edge, so it
    // follows that text's vertical centring.
    return CGRect(isSent() ? b.x() + 4 : CGRectGetMaxX(b) - 9, voiceDurationFrame().y(), 5, 5);
}

CGRect OLMessageUI::voiceErrorFrame() const
{
    const CGRect b = voicePlayButtonFrame();
    return CGRect(isSent() ? b.x() - 20 : CGRectGetMaxX(b) + 4, b.y() + (b.height() - 16) / 2, 16, 16);
}

CGRect OLMessageUI::voiceIndicatorFrame() const
{
    const CGRect b = voicePlayButtonFrame();
    return CGRect(isSent() ? b.x() - 24 : CGRectGetMaxX(b) + 4, b.y() + (b.height() - 20) / 2, 20, 20);
}

// ---- tip line ----

unsigned OLMessageUI::getTipInfoMaxWidth() const { return unsigned(qMax<CGFloat>(0, screenWidth() - 94)); }

CGSize OLMessageUI::getTipTextActualSize() const
{
    if (m_message->content().isNull())
        return CGSizeZero;
    // On a screen 94 wide or less the maximum is 0, which textSize takes as a single unwrapped
    // line.
    return textSize(m_message->content(), 14, getTipInfoMaxWidth());
}

CGRect OLMessageUI::tipInfoFrame() const
{
    const CGSize s = getTipTextActualSize();
    // Starts 11 below the time bar, or below the row's top without one. contentHeight adds 23 to
    // the text, which leaves 12 underneath.
    return CGRect((screenWidth() - s.width()) / 2, timeBarFrame().height() + 11, s.width(), s.height());
}

// ---- call record ----

QString OLMessageUI::getTimeString() const
{
    return durationText(m_message->mediaLength() == OLMessage::kUnsetLength ? 0 : m_message->mediaLength());
}

QString OLMessageUI::getChatHistoryText() const
{
    const int length = m_message->mediaLength() == OLMessage::kUnsetLength ? 0 : m_message->mediaLength();
    // For 9 and 50 a length under one second reads as cancelled. 10 and 51 show the duration even
    // then, as "00:00". The remaining call types are missed calls, voice for 11 and 12, video for
    // 52 and 53.
    switch (m_message->type()) {
    case 9:
    case 50:
        return length < 1 ? QStringLiteral("已取消") : QStringLiteral("通话时长%1").arg(getTimeString());
    case 10:
    case 51: return QStringLiteral("通话时长%1").arg(getTimeString());
    case 11:
    case 12: return QStringLiteral("未接语音");
    case 52:
    case 53: return QStringLiteral("未接视频");
    default: return {};
    }
}

CGSize OLMessageUI::getChatHistoryTextActualSize() const { return textSize(getChatHistoryText(), 14); }

CGRect OLMessageUI::chatBackgroundFrame() const
{
    // From the portrait's side: 14 of padding, the 31 wide icon, a gap of 10, the text, then 12.
    // The received text's offset of 55 is 14 + 31 + 10, so these numbers change together with
    // chatTextFrame and chatTypeIconFrame.
    const CGFloat w = getChatHistoryTextActualSize().width() + 14 + 31 + 10 + 12;
    return CGRect(bubbleX(w), bubbleTop(), w, 34);
}

CGRect OLMessageUI::chatTextFrame() const
{
    const CGRect bg = chatBackgroundFrame();
    const CGSize t = getChatHistoryTextActualSize();
    return CGRect(isSent() ? bg.x() + 12 : bg.x() + 55, bg.y() + (bg.height() - t.height()) / 2, t.width(), t.height());
}

CGRect OLMessageUI::chatTypeIconFrame() const
{
    const CGRect bg = chatBackgroundFrame();
    return CGRect(isSent() ? CGRectGetMaxX(bg) - 14 - 31 : bg.x() + 14, bg.y() + (bg.height() - 16) / 2, 31, 16);
}

// ---- operation card ----

QString OLMessageUI::trimmedOperationContent() const
{
    const auto& card = m_message->businessChannelContent();
    return card ? card->content().trimmed() : QString();
}

CGSize OLMessageUI::getOperationTitleActualSize() const
{
    const auto& card = m_message->businessChannelContent();
    return card ? textSize(card->title(), 15, screenWidth() * 0.734375) : CGSizeZero;
}

CGSize OLMessageUI::getOperationContentActualSize() const
{
    CGSize s = textSize(trimmedOperationContent(), 13, screenWidth() - 40);
    // Text without visible width must have no height, because operationBackgroundFrame takes a
    // height above 0.1 as the sign of a text block.
    if (s.width() < 0.1)
        s.setHeight(0);
    return s;
}

CGRect OLMessageUI::operationTitleFrame() const
{
    // The title lies 10 inside the card, whose top is at 10, or at 72 under a time bar.
    return CGRect(QPointF(20, m_displayTime.isEmpty() ? 20 : 82), getOperationTitleActualSize());
}

CGRect OLMessageUI::operationTimeFrame() const
{
    return CGRect(screenWidth() - 83, m_displayTime.isEmpty() ? 20 : 82, 63, 15);
}

CGRect OLMessageUI::operationImageFrame() const
{
    // The picture keeps the card's 280:149 shape at every width (149 high at 320).
    const CGRect t = operationTitleFrame();
    const CGFloat w = screenWidth() - 40;
    return CGRect(t.x(), CGRectGetMaxY(t) + 10, w, w * 149 / 280);
}

CGRect OLMessageUI::operationContentFrame() const
{
    if (trimmedOperationContent().isEmpty())
        return CGRectZero;
    const CGRect i = operationImageFrame();
    return CGRect(QPointF(i.x(), CGRectGetMaxY(i) + 5), getOperationContentActualSize());
}

CGRect OLMessageUI::operationBottomBarFrame() const
{
    CGRect from = operationContentFrame();
    // A card without text has a zero content frame, and the bar then hangs from the picture
    // instead.
    if (CGRectIsEmpty(from) && from.height() <= 0 && from.width() <= 0)
        from = operationImageFrame();
    return CGRect(from.x(), CGRectGetMaxY(from) + 8, screenWidth() - 40, 30);
}

CGRect OLMessageUI::operationBackgroundFrame() const
{
    const CGFloat content = getOperationContentActualSize().height();
    // Adds up the gaps used by the frames above: 20 is 10 over the title and 10 under it, then
    // with text 5, the text, 8, the bar's 30 and 2; without text 40 is 8 + 30 + 2. At width 320 a
    // title 18 high and no text give 18 + 20 + 149 + 40 = 227.
    const CGFloat h = getOperationTitleActualSize().height() + 20 + operationImageFrame().height() +
                      (content > 0.1 ? content + 5 + 8 + 30 + 2 : 40);
    return CGRect(10, m_displayTime.isEmpty() ? 10 : 72, screenWidth() - 20, h);
}

// ---- share card ----

CGSize OLMessageUI::getShareTipTextActualSize() const { return textSize(QStringLiteral("来自匿名圈的信息"), 14); }

const std::optional<NSAttributedString>& OLMessageUI::shareContentAttributedString() const
{
    // A separate flag is needed because an empty m_share is itself a finished result for types
    // that aren't shares.
    if (!m_shareBuilt) {
        m_shareBuilt = true;
        switch (m_message->type()) {
        case OLMessageType::ShareQuestion:
            // A missing question gives an empty rich text, not an absent one;
            // getShareContentActualSize treats both as zero size. The forwarded share below works
            // the same way.
            m_share = chatAttributedString(m_message->shareQuestion() ? m_message->shareQuestion()->content() : QString(), 13);
            break;
        case OLMessageType::ForwardAnonyShare:
            m_share = chatAttributedString(m_message->forward() ? m_message->forward()->content() : QString(), 13);
            break;
        case OLMessageType::ForwardBabyShare:
            m_share = chatAttributedString(QStringLiteral("我参加了秀宝宝赢大奖活动，快来帮我投票~"), 13);
            break;
        case OLMessageType::ForwardHotMomShare:
            m_share = chatAttributedString(QStringLiteral("我参加了辣妈秀赢大奖活动，快来帮我投票~"), 13);
            break;
        default: break;
        }
    }
    return m_share;
}

CGSize OLMessageUI::getShareContentActualSize() const
{
    if (!m_shareSize) {
        const auto& share = shareContentAttributedString();
        m_shareSize = share && !share->string().isEmpty() ? NSAttributedStringUI::DTLabelSizeWithWidth(*share, maxShareContentWidth())
                                                          : CGSizeZero;
    }
    return *m_shareSize;
}

CGRect OLMessageUI::shareBackgroundFrame() const
{
    const CGFloat w = screenWidth() * 0.66875;
    // The fixed parts come to 95. With a title 17 high the card is 112 high, and the detail label,
    // placed through title, snapshot and line, ends at 104.5.
    return CGRect(bubbleX(w), bubbleTop(), w, getShareTipTextActualSize().height() + 6 + 8 + 41 + 8 + 6 + 26);
}

CGRect OLMessageUI::shareTitleFrame() const
{
    const CGRect bg = shareBackgroundFrame();
    return CGRect(isSent() ? bg.x() + 12 : bg.x() + 14, bg.y() + 6, bg.width() - 24, getShareTipTextActualSize().height());
}

CGRect OLMessageUI::shareSnapshotFrame() const
{
    const CGRect t = shareTitleFrame();
    return CGRect(t.x(), CGRectGetMaxY(t) + 8, 41, 41);
}

CGRect OLMessageUI::shareContentFrame() const
{
    const CGRect s = shareSnapshotFrame();
    const CGSize c = getShareContentActualSize();
    // Beside the snapshot in its height, in whole lines: a line cut by the edge would show in part.
    CGFloat height = c.height();
    if (height > 41) {
        const qreal line = QFontMetricsF(ChatStyle::shareContentFont()).height();
        height = line > 0 ? std::floor(41 / line) * line : 41;
    }
    return CGRect(s.x() + 49, s.y(), c.width(), height);
}

CGRect OLMessageUI::shareLineFrame() const
{
    const CGRect bg = shareBackgroundFrame();
    const CGRect s = shareSnapshotFrame();
    return CGRect(isSent() ? bg.x() : bg.x() + 5, CGRectGetMaxY(s) + 6, bg.width() - 5, 0.5);
}

CGRect OLMessageUI::shareViewDetailFrame() const
{
    const CGRect l = shareLineFrame();
    return CGRect(CGRectGetMaxX(l) - 75, CGRectGetMaxY(l) + 6, 70, 20);
}

QString OLMessageUI::questionShareUrl(const QString& pageAddress) const
{
    const auto& q = m_message->shareQuestion();
    QUrlQuery query;
    auto add = [&query](const char* key, const QString& value) {
        // Values are encoded before they are added because QUrlQuery leaves a plus sign as it is,
        // and form decoding reads that as a space. "a+b" goes out as "a%2Bb", and FullyEncoded
        // keeps that form.
        query.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("userId", m_message->fromId());
    add("groupId", q ? q->groupId() : QString());
    add("qId", q ? q->Id() : QString());
    add("qTime", q ? QString::number(q->thisTime()) : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("1"));
    // The question mark is added unconditionally, so pageAddress must not carry a query of its
    // own.
    return pageAddress + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// ---- row height ----

float OLMessageUI::contentHeight() const
{
    const int type = m_message->type();
    float h = 0;
    if (type == OLMessageType::GroupStatus)
        h = float(getTipTextActualSize().height() + 23);
    else if (type == OLMessageType::Text)
        h = float(getTextActualSize().height() + 32);
    else if (type == OLMessageType::Picture)
        h = getImageWidth() < getImageHeight() ? 155 : 120;
    else if (type == OLMessageType::Audio)
        h = 54;
    else if (isCallRecord(type))
        h = float(chatBackgroundFrame().height() + 20);
    else if (type == OLMessageType::BusinessChannel)
        h = float(operationBackgroundFrame().height() + 30);
    else if (isShare(type))
        h = float(shareBackgroundFrame().height() + 20);
    // A type with no branch above keeps height 0, and neither the time bar nor the name line is
    // added, so its row takes no space. The branch constants include the 10 above the bubble:
    // audio's 54 is 10 + 34 + 10, and a tall picture's 155 is 135 + 20.
    if (h > 0.001f) {
        if (!m_displayTime.isEmpty())
            h += float(kTimeBar);
        if (shouldShowMemberDisplayName())
            h += float(kMemberLine);
    }
    return h;
}

QString OLMessageUI::questionShareUrl() const
{
    const OLFactory* f = OLFactory::GetInstance();
    // Without a configuration manager the page address is empty and the result is just the query,
    // starting with "?".
    return questionShareUrl(f->configManager() ? f->configManager()->serverConfig().groupQuestionH5Url() : QString());
}
