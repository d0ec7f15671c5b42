#pragma once
// AnnouncementShareCell: an announcement of the service in the anonymous feed (type 19): title, text, picture,
// the link button and the comment and read counts. The button runs the announcement's command through the fixed
// command table (OLFeedCommand), after the login pop-up when the announcement asks for a logged-in reader.
#include "Share/NewShareCell.h"

class AnnouncementShareCell : public NewShareCell {
    Q_OBJECT
public:
    explicit AnnouncementShareCell(const QString& reuseIdentifier = QStringLiteral("AnnouncementShareCell"));

    bool showShareBackground() const { return m_showShareBackground; }
    void setShowShareBackground(bool v) { m_showShareBackground = v; }

    void showUI() override;
    void showSeprator() override;
    void showBackground() override;
    void showExtend();
    void btnGotoClicked();
    void doGoto();

    UIView* viewBackground = nullptr;
    DTAttributedLabel* lblTitle = nullptr;
    DTAttributedLabel* lblAnnouncement = nullptr;
    UIImageView* imgviewPicture = nullptr;
    UIButton* btnGoto = nullptr;

private:
    bool m_showShareBackground = false;
};
