/*
 * Hands calls and mails to the system as URLs and writes new contacts as vCard files. Callers
 * reach it through instance(), which creates the default composer on first use unless setInstance
 * has put another in place.
 */
#include "ChatComposer.h"

#include "addressbook/ABAddressBook.h"
#include "uikit/UIApplication.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {
std::unique_ptr<ChatComposer>& current()
{
    static std::unique_ptr<ChatComposer> c;
    return c;
}

// vCard text values escape "\", ",", ";" and line breaks.
QString vcardEscaped(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\\' || c == u',' || c == u';')
            out += u'\\';
        if (c == u'\n' || c == u'\r') {
            out += QStringLiteral("\\n");
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

ChatComposer& ChatComposer::instance()
{
    if (!current())
        current() = std::make_unique<ChatComposer>();
    return *current();
}

// Destroys the former composer, so references taken from instance() before must not be kept.
// Passing null brings the default back at the next instance().
void ChatComposer::setInstance(std::unique_ptr<ChatComposer> composer) { current() = std::move(composer); }

bool ChatComposer::call(const QString& number)
{
    UIApplication* app = UIApplication::sharedApplication();
    return app && app->openURL(QUrl(QStringLiteral("tel:") + number));
}

bool ChatComposer::composeMail(const QString& recipient)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Set as a path rather than joined as text, so a "?" in the recipient doesn't start a query.
    url.setPath(recipient);
    UIApplication* app = UIApplication::sharedApplication();
    return app && app->openURL(url);
}

QString ChatComposer::addContact(const QString& number)
{
    const QString folder = ABVCardFolderAddressBook::defaultFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".vcf"));
    QFile file(path);
    // NewOnly makes opening fail if the file exists, so no saved contact is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {};
    const QString value = vcardEscaped(number);
    // The number also serves as the displayed name, since no other name is known.
    const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:%1\r\nTEL;TYPE=CELL:%1\r\nEND:VCARD\r\n").arg(value);
    if (file.write(card.toUtf8()) < 0)
        return {};
    return path;
}
