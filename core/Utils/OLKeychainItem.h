#pragma once
// A keychain item: one secret text kept in a file of mode 0600 in the data root's Keychain folder (mode 0700),
// written atomically. The device instance id is the item "instanceId".
#include <QString>

class OLKeychainItem
{
public:
    // identifier names the file; one that cannot name a file (empty, '/', "..") gives an item that holds nothing.
    explicit OLKeychainItem(QString identifier);

    // Null when the item holds nothing.
    QString value() const;
    // False (logged) when it cannot be stored.
    bool setValue(const QString& value);
    // Forgets the value.
    void resetKeychainItem();

    QString filePath() const;

private:
    QString m_identifier;
};
