#pragma once
// The share composer (scene "ShareTextView" of "Share"): the one screen on which the user writes a post for any
// feed, text with emoticons and an inline "#topic#", up to nine pictures, or a recorded clip; in forward mode it
// adds the user's words to a share being forwarded. It posts nothing itself: on send it hands a
// ShareTextDataObject to its receiver (the record's delegate, or the forward block in forward mode) and closes.
// The opener's settings are the screen's param (UIViewController+ShareText.h).
#include "Chat/ChatEmotionViewController.h"
#include "Common/BaseViewController.h"
#include "Common/ShareTextViewParam.h"
#include "Manager/Model/OLShare.h"
#include "OLModelRefs.h"

#include <QPointer>

class CVideoFile;

class ShareTextViewController : public BaseUIViewController,
                                public UITextViewDelegate,
                                public UIActionSheetDelegate,
                                public EmotionViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(OLSharePtr share READ share WRITE setShare)
    Q_PROPERTY(QString navTitle READ navTitle WRITE setNavTitle)
    Q_PROPERTY(QString forwardTitle READ forwardTitle WRITE setForwardTitle)
    Q_PROPERTY(ShareTextForwardBlock forwardBlock READ forwardBlock WRITE setForwardBlock)
public:
    static constexpr int kTextLimit = 140;

    ShareTextViewController();
    ~ShareTextViewController() override;

    // Set-up, before or after the view loads.
    void updateParams(const ShareTextViewParamPtr& param);
    // PATHS (stored pictures or a clip) join the list after the record is applied; album pictures arrive as PATHS
    // too, stored by the picture rule.
    void updateParams(const QStringList& paths, const ShareTextViewParamPtr& param);
    QObject* delegate() const { return m_delegate.data(); }
    void setDelegate(QObject* d) { m_delegate = d; }
    OLSharePtr share() const { return m_share.lock(); }
    void setShare(const OLSharePtr& s) { m_share = s; }
    ShareTextForwardBlock forwardBlock() const { return m_forwardBlock; }
    void setForwardBlock(const ShareTextForwardBlock& b) { m_forwardBlock = b; }
    QString navTitle() const { return m_navTitle; }
    void setNavTitle(const QString& t) { m_navTitle = t; }
    QString forwardTitle() const { return m_forwardTitle; }
    void setForwardTitle(const QString& t) { m_forwardTitle = t; }
    QPointer<UIViewController> parentController;

    // 1 text, 2 pictures, 3 video; 0 without a settings record (forward mode).
    int mediaType() const { return m_mediaType; }
    bool isNewMode() const { return m_isNewMode; }
    bool isPlaceHolderShowing() const { return m_placeHolderShowing; }
    const QList<ShareImageObject>& images() const { return m_images; }
    // The clip of video mode (a file path; empty in the other modes).
    const QString& videoFileName() const { return m_videoFileName; }
    int imageSelectMaxCount() const { return m_imageSelectMaxCount; }

    // The text without the hint, its topic and its message.
    QString getContents() const;
    QString getTopic() const { return ShareTextTopicOf(getContents()); }
    QString getMsgContent() const { return ShareTextMessageOf(getContents()); }
    void setContents(const QString& text);
    void textViewShowLeftWord();
    void showTopicView(bool show);

    // Outlets.
    UITextView* textView = nullptr;
    UILabel* remainTextCount = nullptr;
    UIView* viewMiddle = nullptr;
    UIImageView* fristImage = nullptr;
    UIButton* btnPlay = nullptr;
    UILabel* labelForwardTitle = nullptr;
    UIButton* btnAddTopic = nullptr;
    UIView* viewTopic = nullptr;
    UITextField* textviewTopic = nullptr;
    UIButton* btnShareToFamily = nullptr;
    UIImageView* imageviewIconShareToFamily = nullptr;
    UIButton* btnShareToAnonym = nullptr;
    UIImageView* imageviewIconShareToAnonym = nullptr;
    UIView* viewAdd = nullptr;
    UIButton* btnAddPicture = nullptr;
    UIButton* btnAddVideo = nullptr;
    UIView* viewImage = nullptr;
    UIButton* btnSend = nullptr;
    UIButton* btnWeibo = nullptr;
    UIButton* btnQQuan = nullptr;
    UIView* viewBottom = nullptr;
    QPointer<UIView> viewEmoitonContainer;
    UIView* viewEmotionTop = nullptr;
    UIButton* btnFace = nullptr;
    UIButton* btnText = nullptr;
    UIView* viewEditAlias = nullptr;
    UIButton* btnEditAlias = nullptr;
    UIButton* btnEditUseAlias = nullptr;
    // The grid's picture tiles and its add tile (rebuilt by updateUIImage).
    QList<UIImageView*> imageTiles;
    UIButton* btnAddTile = nullptr;

    // Actions.
    void sendBtnClicked();
    void backBtnClicked();
    void btnAddTopicClicked();
    void btnTopicOKClicked();
    void btnTopicCancelClicked();
    void btnShareToFamilyClicked();
    void btnShareToAnonymClicked();
    void btnEditAliasClicked();
    void btnEditUseAliasClicked();
    void btnEmotionClicked();
    void btnTextClicked();
    void sendWeiboClicked();
    void sendQQuanClicked();
    void btnAddImageClicked();
    void btnAddVideoClicked();
    void PlayBtnClicked();

    // The grid of pictures, with its add tile.
    void updateUIImage();
    // What the picture tile at INDEX opens: the picture viewer on every picture, with delete.
    void showImageAt(int index);
    // The album's and the camera's results: stored pictures joining the list.
    void addPictureFiles(const QStringList& paths);

    // UITextViewDelegate
    bool textViewShouldBeginEditing(UITextView* view) override;
    // A tap gives the text area the focus without asking: the hint goes then too.
    void textViewDidBeginEditing(UITextView* view) override;
    void textViewDidChange(UITextView* view) override;
    // UIActionSheetDelegate
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;
    // EmotionViewControllerDelegate
    void onEmotionClicked(const QString& code) override;
    void onDeleteEmotionClicked() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void layoutForSize();
    void releaseEmotionPanel();
    void applyParams(const ShareTextViewParamPtr& param);
    void loadImages(const QStringList& paths);
    void updateUIContent();
    void updateReplyUIContent();
    void layoutReplyUI();
    void updateUIEmotionTop();
    void updateChecks();
    void placeContainer(CGFloat top);
    void keyboardWillShow(const QVariantMap& info);
    void keyboardWillHide();
    void addPicturesFromAlbum();
    void addPictureFromCamera();
    void close();
    QString ownAlias() const;
    UIImage thumbOf(const QString& path) const;

    QPointer<QObject> m_delegate;
    std::weak_ptr<OLShare> m_share;
    ShareTextForwardBlock m_forwardBlock;
    QString m_navTitle;
    QString m_forwardTitle;
    int m_mediaType = 0;
    bool m_isNewMode = true;
    bool m_hasTopic = false;
    bool m_shareToFamily = false;
    bool m_shareToAnonym = false;
    int m_imageSelectMaxCount = 9;
    QString m_textPlaceHolder;
    bool m_placeHolderShowing = false;
    UIColor m_savedTextColor;
    QList<ShareImageObject> m_images;
    UIImage m_preImage;
    QString m_videoFileName;
    std::shared_ptr<CVideoFile> m_newVfile;
    int m_inputType = 0;
    bool m_keyboardUp = false;
    QString m_analyticsPage;
    CGSize m_laidOutSize;
};
