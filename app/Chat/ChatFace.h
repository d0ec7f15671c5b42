#pragma once
// ChatFace: the emoticon table of the rich-text layer, built once from the system emoticons (codes to picture
// names and back, in the table's order).
#include "Chat/OFEmotion.h"

#include <QHash>
#include <QStringList>

class ChatFace {
public:
    static ChatFace& sharedInstance();
    explicit ChatFace(const QList<OFEmotion>& emoticons);
    const QHash<QString, QString>& nameImageDictionary() const { return m_codeToImage; }
    const QStringList& faceImageArray() const { return m_images; }
    const QStringList& faceNameArray() const { return m_codes; }
    // The picture name of CODE, or a null text.
    QString imageFromFaceName(const QString& code) const { return m_codeToImage.value(code); }
    // The code of the picture NAME, or a null text.
    QString nameFromImageName(const QString& name) const { return m_imageToCode.value(name); }

private:
    QStringList m_images;
    QStringList m_codes;
    QHash<QString, QString> m_codeToImage;
    QHash<QString, QString> m_imageToCode;
};
