// Feeds any text to the command reader of banners and announcements, any name and id to the user-link markup of
// the feed rows, and any text, name and id to the feed rows' rich texts built without the markup. A command resolves
// to nothing, a web address of http or https with a host, or one entry of the fixed table; a user link, read back
// by the rich-text builder, shows the name as written and links it only to "1:" and an id of digits; a text built
// without the markup is what the markup makes of it. Nothing may crash, hang or read outside the input.
#include "Common/NSString+UI.h"
#include "Share/OLFeedCommand.h"
#include "Share/OLFeedMarkup.h"
#include "client_fuzz.h"
#include "uikit/NSHTMLAttributedString.h"

#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

static void checkCommand(const QString& text)
{
    const OLFeedCommand::Resolved r = OLFeedCommand::resolve(text);
    switch (r.kind) {
    case OLFeedCommand::Nothing:
        if (r.operation)
            std::abort();
        break;
    case OLFeedCommand::WebPage: {
        const QUrl url(r.url);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            std::abort();
        break;
    }
    case OLFeedCommand::Navigation: {
        bool listed = false;
        for (const OLFeedCommand::Named& n : OLFeedCommand::namedActions())
            listed = listed || n.operation == r.operation;
        if (!listed)
            std::abort(); // the service named an operation outside the table
        break;
    }
    }
    if (OLFeedCommand::run(r, nullptr, nullptr))
        std::abort();
}

static void checkUserLink(const QString& id, const QString& name)
{
    const QString markup = OLFeedMarkup::userLink(id, name);
    NSHTMLOptions options;
    const NSAttributedString shown = NSAttributedStringFromHTML(markup.toUtf8(), options);
    const QString href = OLFeedMarkup::userHref(id);
    const bool digits = !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits != !href.isEmpty())
        std::abort();
    for (qsizetype i = 0; i < shown.length(); ++i) {
        const QString link = shown.attributesAtIndex(i).value(NSLinkAttributeName).toString();
        if (!link.isEmpty() && link != href)
            std::abort(); // a name or an id made a link of its own
    }
    int type = 0;
    QString value;
    if (NSStringUI::tryParseDTLink(href, &type, &value) != digits || (digits && (type != OLDTLinkUser || value != id)))
        std::abort();
}

static bool sameText(const NSAttributedString& a, const NSAttributedString& b)
{
    if (a.string() != b.string())
        return false;
    for (qsizetype i = 0; i < a.length(); ++i)
        if (a.attributesAtIndex(i) != b.attributesAtIndex(i))
            return false;
    return true;
}

// A person's text and a comment line built without the markup are what the markup makes of them, at every index.
static void checkDirectTexts(const QString& id, const QString& name, const QString& text)
{
    const UIFont font = UIFont::systemFontOfSize(15);
    const UIColor color = UIColor::blackColor();
    if (!sameText(OLFeedMarkup::personText(text, font, color),
                  NSStringUI::DTEmtionsAttributeString(text, true, NSStringUI::kDefaultCheckTypes, font, color)))
        std::abort();
    const QList<NSStringUIRun> runs = {{name, OLFeedMarkup::userHref(id)}, {QStringLiteral("回复"), {}}, {text, {}}};
    if (!sameText(OLFeedMarkup::lineText(runs, font),
                  NSStringUI::DTEmtionsAttributeString(NSStringUI::runsMarkup(runs), false, NSStringUI::kDefaultCheckTypes, font)))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkCommand(text);
    // The first line is the id, the rest the name.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    checkUserLink(cut < 0 ? text : text.left(cut), cut < 0 ? text : text.mid(cut + 1));
    // The second line is a name, the rest a text.
    const qsizetype second = cut < 0 ? -1 : text.indexOf(QLatin1Char('\n'), cut + 1);
    if (second >= 0)
        checkDirectTexts(text.left(cut), text.mid(cut + 1, second - cut - 1), text.mid(second + 1));
    else
        checkDirectTexts(QString(), QString(), text);
    return 0;
}
