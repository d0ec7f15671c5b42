// Arbitrary text as a person's chat text and as HTML: the HTML route (escaped and not), the emoticon
// replacements, the markup parser and the attributed label's layout. Nothing may crash or hang, an escaped text
// may never produce a picture that is not an emoticon, and the markup route's pictures stay clipped. As a chat
// bubble's content (a peer's, in either wrapping) it makes no picture but emoticons, and a typed text without
// the markup's escapes of its own reads back as typed after the wrapping.
#include "Chat/MessageItem.h"
#include "Common/CustomMethod.h"
#include "Chat/ChatFace.h"
#include "Common/MarkupParser.h"
#include "Common/NSString+UI.h"
#include "Common/QHAttributedLabel.h"
#include "client_fuzz.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

// The font stack's caches belong to the process-wide application object, which lives until exit: reported at
// exit, they are no leak of an input. Leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\nleak:libharfbuzz\nleak:libQt6Gui\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    olfuzz::startClient(argc, argv);
    static QApplication app(*argc, *argv);
    ChatFace::sharedInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList& known = ChatFace::sharedInstance().faceImageArray();

    const NSAttributedString escaped = NSStringUI::DTEmtionsAttributeString(text);
    for (const auto& run : escaped.runs())
        if (run.attributes.contains(NSAttachmentAttributeName) &&
            !known.contains(run.attributes.value(NSAttachmentAttributeName).value<NSTextAttachment>().name))
            std::abort(); // a person's text made a picture of its own
    NSStringUI::DTEmtionsAttributeString(text, false);
    NSStringUI::replaceLinkToHtml(text, NSStringUI::kDefaultCheckTypes);
    NSStringUI::replaceUnicode(text);
    int type = 0;
    QString value;
    NSStringUI::tryParseDTLink(text, &type, &value);

    MarkupParser parser;
    parser.attrStringFromMarkup(text);
    for (const MarkupImage& image : parser.images())
        if (image.width > MarkupParser::kMaxImageSide || image.height > MarkupParser::kMaxImageSide || image.width < 0)
            std::abort();

    std::unique_ptr<QHAttributedLabel> label(QHAttributedLabel::labelWithContent(text, CGSize(200, 400)));
    if (label->frame().width() > 201)
        std::abort();
    for (const auto& info : label->imageInfoArr())
        if (!known.contains(info.fileName))
            std::abort();
    label->linkAtPoint(CGPoint(10, 10));

    QHAttributedLabel bubble;
    const QHLabelDataPtr bubbleData = MessageItem::creatAttributedLabel(text, &bubble);
    for (const MarkupImage& image : bubbleData->images)
        if (!known.contains(image.fileName))
            std::abort(); // a peer's tag became a picture
    if (bubbleData->labelRect.width() > MessageItem::kMaxTextWidth + 1)
        std::abort();
    if (!text.contains(QLatin1String("&lt")) && !text.contains(QLatin1String("&gt")) &&
        MessageItem::typedText(MessageItem::wrappedText(text)) != text)
        std::abort(); // the wrapping lost or changed what was typed
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
