#pragma once
// OLPersistentHelper: the storage layout. Everything lives under one data root:
//
//   <root>/Caches/            persistentPath(): the caches root, shared files and folders
//   <root>/Caches/<userId>/   userPath(): the logged-in user's folder
//   <root>/Preferences/       user defaults
//   <root>/Keychain/          the keychain items (files of mode 0600)
//
// The root is, in order: setDataRoot(), the environment variable OL_DATA_ROOT, the platform's application data
// folder. Per-user paths are null while no user is set (setCurrentUserId) or when the id cannot name a folder.
// Folders are created where noted; file paths create at most their folder.
#include <QString>

class OLPersistentHelper
{
public:
    static void setDataRoot(const QString& root); // a null text returns to OL_DATA_ROOT / the platform folder
    static QString dataRoot();
    static void setCurrentUserId(const QString& userId);
    static QString currentUserId();

    // Caches root (created).
    static QString persistentPath();
    // <caches>/<userId> (created); null without a valid user.
    static QString userPath();
    static QString preferencesPath(); // created
    static QString keychainPath();    // created, mode 0700

    // Folders at the root (created).
    static QString logsPath();
    static QString surprisePath();
    static QString shareVideoPath();   // share/videos
    static QString boardMessagePath(); // boardMessage

    // Files at the root.
    static QString surpriseContentPath(); // surprise/surprise.dat
    static QString localPeopleListPath();
    static QString giftListPath();
    static QString headADListPath();
    // "chan_<key>.dat"; path separators and '%' in the key are percent-encoded so the file stays at the root.
    static QString shareListChannelPath(const QString& channelKey);

    // Files and folders in the user's folder (null without a user).
    static QString messagePath();
    static QString audioMessagePath(); // folder, created
    static QString videoMessagePath(); // folder, created
    static QString remindListPath();
    static QString conversationListPath();
    static QString buddyListPath();
    static QString blackListPath();
    static QString bottleListPath();
    static QString invitedMobilesPath();
    static QString mayknowListPath();
    static QString discoverListPath();
    static QString realTimeCommentListPath();
    // A share channel's file in the user's folder: "chan_<key>.dat", or "chan_<MD5 of key>.dat" when the user
    // id the key carries is not all digits (such a key could not name a file safely).
    static QString userShareListChannelPath(const QString& channelKey, const QString& keyUserId);
    static QString babyRealTimeCommentListPath();
    // The anonymous feed's new comments and the contests' daily vote list are the user's own.
    static QString anonyRealTimeCommentListPath();
    static QString babyShareIgnoresPath();
    static QString groupListPath();
    // The user's call records (see OLCallRecords).
    static QString callRecordsPath();
    static QString groupCmtListPath();
    static QString myGiftListPath();

    // The "surprise" folder of the application's resources (OL_RESOURCE_ROOT, else the build's resources folder).
    static QString localSurprisePath();
    static QString resourcePath();
    // True when name can be one file or folder name inside a folder (not empty, no separator, not "." or "..").
    static bool isSafeFileName(const QString& name);

    // The platform's temporary folder, ending with a separator.
    static QString tempDirectory();

private:
    static QString rootFile(const QString& name);
    static QString rootFolder(const QString& name);
    static QString userFile(const QString& name);
    static QString userFolder(const QString& name);
};
