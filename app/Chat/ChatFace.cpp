/*
 * Fills the lookup between emoticon codes and picture names in both directions; for a repeated
 * code or picture the last entry wins, while the lists keep every entry.
 */
#include "ChatFace.h"

#include "Chat/SystemEmotionController.h"

ChatFace::ChatFace(const QList<OFEmotion>& emoticons)
{
    for (const OFEmotion& e : emoticons) {
        m_images.append(e.path);
        m_codes.append(e.emoitonDescription);
    }
    for (qsizetype i = 0; i < m_codes.size(); ++i) {
        m_codeToImage.insert(m_codes[i], m_images[i]);
        m_imageToCode.insert(m_images[i], m_codes[i]);
    }
}

ChatFace& ChatFace::sharedInstance()
{
    static ChatFace table(SystemEmotionController::GetInstance().getSystemEmotionObjects());
    return table;
}
