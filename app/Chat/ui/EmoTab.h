#pragma once
// A tab of the emoticon keyboard: a button with the group's icon; pressing an unselected tab selects it and
// tells the delegate.
#include "uikit/UIButton.h"

class EmoTab;

class EmoTabDelegate {
public:
    virtual ~EmoTabDelegate() = default;
    virtual void emoTabClicked(EmoTab* tab) = 0;
};

class EmoTab : public UIButton {
    Q_OBJECT
public:
    EmoTab(const QString& icon, const QString& filePath, bool isSysEmo);
    QString emoTabIcon() const { return m_icon; }
    QString getEmoFilePath() const { return m_filePath; }
    bool getIsSysEmo() const { return m_isSys; }
    void setDelegate(EmoTabDelegate* d) { m_delegate = d; }
    void emoTabClicked();
    void setSelected(bool s) override;

private:
    QString m_icon, m_filePath;
    bool m_isSys;
    EmoTabDelegate* m_delegate = nullptr;
};
