/*
 * Keeps login data on disk by splitting it: the record goes through the keyed archiver into a
 * file, while password and token go through keychain items, and loading joins the two again. A
 * second pair of functions stores the own account in the current user's folder and does nothing
 * for any other user id.
 */
#include "Manager/OLLoginStore.h"

#include "Helper/OLPersistentHelper.h"
#include "Utils/OLKeychainItem.h"
#include "Utils/OLKeyedArchiver.h"

#include <QDir>
#include <QFile>

namespace {

QString loginAccountPath()
{
    return QDir(OLPersistentHelper::persistentPath()).filePath(QStringLiteral("loginAccount.dat"));
}

OLKeychainItem passwordItem() { return OLKeychainItem(QStringLiteral("loginPassword")); }
OLKeychainItem outsideTokenItem() { return OLKeychainItem(QStringLiteral("loginOutsideToken")); }

void putSecret(OLKeychainItem item, const QString& value)
{
    // An empty value removes the item, so saving an account without a password also erases the one
    // kept from an earlier login.
    if (value.isEmpty())
        item.resetKeychainItem();
    else
        item.setValue(value);
}

} // namespace

namespace OLLoginStore {

void save(const OLLoginAccount& account)
{
    OLArchive::archiveRootObject(account, loginAccountPath());
    putSecret(passwordItem(), account.password());
    putSecret(outsideTokenItem(), account.token());
}

OLLoginAccountPtr load()
{
    OLLoginAccountPtr account = OLArchive::unarchiveObjectWithFile<OLLoginAccount>(loginAccountPath());
    if (!account)
        return nullptr;
    const QString password = passwordItem().value();
    const QString token = outsideTokenItem().value();
    // A null string from the keychain item becomes an empty, non-null one.
    account->setPassword(password.isNull() ? QStringLiteral("") : password);
    account->setToken(token.isNull() ? QStringLiteral("") : token);
    account->setRandomCode(QStringLiteral(""));
    account->setPictureCode(QStringLiteral(""));
    return account;
}

void clearSecrets()
{
    passwordItem().resetKeychainItem();
    outsideTokenItem().resetKeychainItem();
}

} // namespace OLLoginStore

namespace OLAccountStore {

namespace {
QString accountPath(const QString& userId)
{
    // userPath() takes no user id, so without this comparison another user's account would be
    // written to or read from the current user's folder.
    if (userId.isEmpty() || userId != OLPersistentHelper::currentUserId())
        return QString();
    const QString folder = OLPersistentHelper::userPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("account.dat"));
}
} // namespace

void save(const OLAccount& account)
{
    const QString path = accountPath(account.userId());
    if (!path.isEmpty())
        OLArchive::archiveRootObject(account, path);
}

std::shared_ptr<OLAccount> load(const QString& userId)
{
    const QString path = accountPath(userId);
    if (path.isEmpty())
        return nullptr;
    auto account = OLArchive::unarchiveObjectWithFile<OLAccount>(path);
    return account && account->userId() == userId ? account : nullptr;
}

} // namespace OLAccountStore
