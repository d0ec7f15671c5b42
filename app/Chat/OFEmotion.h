#pragma once
// The emoticon tables among the application's resources and their records: "systemEmotion.xml" (the system
// emoticons: one `pic` per emoticon with its code in `id` and its picture in `name`, the root giving every
// picture's width and height), "emotionGroup.xml" (the keyboard's tabs, `EmotionTab` elements) and a tab's own
// group file (`Emotion` elements with id, description and path attributes).
#include <QByteArray>
#include <QList>
#include <QString>

struct OFEmotion {
    QString emotionId;
    QString emoitonDescription; // the code typed into texts, ":/" and a short name
    QString path;               // picture name
    int width = 0;
    int height = 0;
    bool operator==(const OFEmotion&) const = default;
};

struct OFEmotionTab {
    QString emotionTabIcon;
    QString emotionTabFilePath;
    bool emotionIsSys = false;
    bool operator==(const OFEmotionTab&) const = default;
};

// A reading of one table file: the records, and the parser's error text when the file is no XML document (the
// records are empty then).
template <class T>
struct OFEmotionRead {
    QList<T> records;
    QString error;
};

OFEmotionRead<OFEmotion> OFEmotionReadSystemTable(const QByteArray& xml);
OFEmotionRead<OFEmotionTab> OFEmotionReadTabs(const QByteArray& xml);
OFEmotionRead<OFEmotion> OFEmotionReadGroup(const QByteArray& xml);

// The text-to-boolean rule of the tables: true when the text (after leading spaces) begins with Y, y, T, t or
// a non-zero digit.
bool OFEmotionBoolValue(const QString& text);
