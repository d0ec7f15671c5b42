#pragma once
// The chat screen's rows: one cell class per kind of message, all over BaseMsgCell, each placing its views at
// the frames its message's layout (OLMessageUI) computes and reporting taps to the chat screen. TimeBarView is
// the time pill above a row. Cells are made in code and reused by their identifier (the class name).
#include "OLMessage+UI.h"

#include "Base/OLError.h"
#include "Media/AMRPlayer.h"
#include "uikit/UIKit.h"

#include <QPointer>
#include <functional>
#include <memory>

class BaseMsgCell;
class DTAttributedLabel;
class MsgHandler;
class TableVoiceCell;

class MsgCellDelegate {
public:
    virtual ~MsgCellDelegate() = default;
    virtual void onTapPortraitForMsg(const OLMessageUIPtr& msg) { Q_UNUSED(msg); }
    virtual void onLongPressPortraitForMsg(const OLMessageUIPtr& msg) { Q_UNUSED(msg); }
    virtual void onPictureCellTapPictureForMsg(const OLMessageUIPtr& msg) { Q_UNUSED(msg); }
    virtual void onShareLinkTapForMsg(const OLMessageUIPtr& msg) { Q_UNUSED(msg); }
    virtual void onOperationLinkTapForMsg(const OLMessageUIPtr& msg) { Q_UNUSED(msg); }
    virtual void onVoiceCellBeforePlay(TableVoiceCell* cell) { Q_UNUSED(cell); }
    virtual void onVoiceCellDownloadVoiceFileError(const OLError& error) { Q_UNUSED(error); }
};

class TimeBarView : public UIView {
    Q_OBJECT
public:
    TimeBarView();
    const QString& displayTime() const { return m_displayTime; }
    void setDisplayTime(const QString& text);
    UILabel* lblTime = nullptr;
    UIView* viewBackground = nullptr;
    void layoutSubviews() override;

private:
    QString m_displayTime;
};

class BaseMsgCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit BaseMsgCell(const QString& reuseIdentifier);
    const OLMessageUIPtr& msg() const { return m_msg; }
    void setMsg(const OLMessageUIPtr& msg);
    MsgCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(MsgCellDelegate* d) { m_delegate = d; }

    TimeBarView* timeBarView() const { return m_timeBar; }
    UILabel* lblMemberDisplayName() const { return m_memberName; }

    static UIEdgeInsets getLeftImageEdgeInsets() { return UIEdgeInsetsMake(18, 10, 3, 10); }
    static UIEdgeInsets getRightImageEdgeInsets() { return UIEdgeInsetsMake(18, 10, 3, 10); }
    static UIImage bubbleImage(const QString& name);

protected:
    virtual void updateUI() {}
    UIImageView* makePortrait();
    void setPortraitImageForImageView(UIImageView* view);
    void createTimeBarView();
    void createMemberDisplayNameView();
    void applySendState(UIImageView* error, UIActivityIndicatorView* indicator);
    bool isSent() const { return m_msg && m_msg->message()->isSend(); }

    OLMessageUIPtr m_msg;
    MsgCellDelegate* m_delegate = nullptr;

private:
    TimeBarView* m_timeBar = nullptr;
    UILabel* m_memberName = nullptr;
};

class TableTipMsgCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableTipMsgCell();
    UILabel* lblTipMsg;
    UIView* viewBackground;

protected:
    void updateUI() override;
};

class TableTextCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableTextCell();
    DTAttributedLabel* lblMsg;
    UIImageView* imgViewPortrait;
    UIImageView* imgViewBk;
    UIImageView* imgViewError;
    UIActivityIndicatorView* indicatorSending;
    // Puts the message's own text (its emoticon codes included) on the clipboard.
    void pasteCurrentText();
    // Where the copy menu was last shown (in the cell), and whether it is up.
    CGRect menuTargetRect() const { return m_menuRect; }
    bool isMenuVisible() const;
    // The copy menu's one item.
    void onMenuCopy() { pasteCurrentText(); }

protected:
    void updateUI() override;

private:
    void longPress(UIGestureRecognizer* g);
    CGRect m_menuRect;
    QPointer<QObject> m_menu;
};

class TablePictureCell : public BaseMsgCell {
    Q_OBJECT
public:
    TablePictureCell();
    UIImageView* imgViewPortrait;
    UIImageView* imgViewPicture;
    UIImageView* imgViewMask;
    UIImageView* imgViewError;
    UIActivityIndicatorView* indicatorSending;
    // Folders whose files a picture row may show (our own temporary and upload folders).
    static void setLocalPictureFolders(const QStringList& folders);
    static bool isAllowedLocalPicture(const QString& path);

protected:
    void updateUI() override;
};

// Plays one voice file; the process's factory makes them (tests install a stand-in).
class MsgVoicePlayer {
public:
    virtual ~MsgVoicePlayer() = default;
    // Calls over (on any thread) when the file has played to its end.
    virtual bool startPlay(const QString& path, std::function<void()> over) = 0;
    virtual void stopPlay() = 0;
    using Factory = std::function<std::unique_ptr<MsgVoicePlayer>()>;
    static void setFactory(Factory factory);
    static std::unique_ptr<MsgVoicePlayer> make();
};

class TableVoiceCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableVoiceCell();
    ~TableVoiceCell() override;
    UIImageView* imgViewPortrait;
    UIButton* btnPlay;
    UILabel* lblDuration;
    UIImageView* imgViewUnread;
    UIImageView* imgViewError;
    UIActivityIndicatorView* indicatorSending;

    void setMsgHandler(MsgHandler* handler);
    bool isPlaying() const { return m_isPlaying; }
    bool willPlay() const { return m_willPlay; }
    int picIndex() const { return m_picIndex; }
    void btnPlayPressed();
    void stopPlay();
    void prepareForReuse() override;

protected:
    void updateUI() override;

private:
    void startDownloadAndPlay();
    void onDownloaded(bool success, const OLMessagePtr& message, const OLError& error);
    void play(const QString& path);
    void playTimerFunction();
    void resumePlayButtonToDefaultImage();
    void adjustWaveIconPos();

    QPointer<MsgHandler> m_handler;
    std::unique_ptr<MsgVoicePlayer> m_player;
    QPointer<NSTimer> m_timer;
    bool m_isPlaying = false;
    bool m_willPlay = false;
    int m_picIndex = 0;
    quint64 m_playGeneration = 0;
};

class TableChatHistoryCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableChatHistoryCell();
    UIImageView* imgViewPortrait;
    UIImageView* imgViewBk;
    UIImageView* imgViewType;
    UILabel* lblTip;

protected:
    void updateUI() override;
};

class TableOperationCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableOperationCell();
    UILabel* lblTitle;
    UILabel* lblPublishTime;
    UILabel* lblContent;
    UILabel* lblReadAll;
    UIImageView* imgViewContent;
    UIImageView* imgViewArrow;
    UIView* viewBackground;
    UIView* viewBottomBar;

protected:
    void updateUI() override;
};

class TableShareLinkCell : public BaseMsgCell {
    Q_OBJECT
public:
    TableShareLinkCell();
    UIImageView* imgViewPortrait;
    UIImageView* imgViewBk;
    UIImageView* imgViewSnapshot;
    UIImageView* imgViewPlay;
    UILabel* lblTitle;
    DTAttributedLabel* lblContent;
    UIView* viewLine;
    UILabel* lblViewDetail;

protected:
    void updateUI() override;
};

// The cell for a message type, by its reuse identifier (the class name; "TablePlaceholderCell" for the rest).
QString OLMsgCellIdentifier(int messageType);
UITableViewCell* OLMakeMsgCell(const QString& identifier);
