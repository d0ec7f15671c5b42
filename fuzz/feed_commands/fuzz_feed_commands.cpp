// Feeds any text to the command reader of banners and announcements, and any name and id to the user-link markup
// of the feed rows. A command resolves to nothing, a web address of http or https with a host, or one entry of
// the fixed table; a user link, read back by the rich-text builder, shows the name as written and links it only
// to "1:" and an id of digits. Nothing may crash, hang or read outside the input.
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkCommand(text);
    // The first line is the id, the rest the name.
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    checkUserLink(cut < 0 ? text : text.left(cut), cut < 0 ? text : text.mid(cut + 1));
    return 0;
}
