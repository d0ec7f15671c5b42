#pragma once
// The outcome of a quiz answer (scene "QuesionResult" of the storyboard "Group"), slid up over the question: two
// lines and a picture for a right, a wrong or a late answer (a late or unconfirmed one with the right answer), the
// next-question button, held back with a spinning picture until the question's turn has ended, the fastest
// answers, and the share menu: WeChat moments or a friend (a link to the question's page), one of the user's
// groups, or a relative picked from the relation list. A relative share ends on the share-result page, shown
// once: "继续抢答" back here, "进入聊天" into the chat with that relative.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLQuestion.h"
#include "Relationship/FRCellSelectDelegate.h"

#include <QPointer>

class QuesionTableViewController;
class QuizShareSender;
class ShareResultViewController;

class QuesionResultViewController : public BaseUIViewController, public FRCellSelectDelegate {
    Q_OBJECT
public:
    // What the two lines and the picture say.
    struct Lines {
        QString result;
        QString info;
        QString image;
    };
    static Lines resultLines(const OLQuestion* question, int answerResult, const OLQesAnswer* answerInfo);
    // The question page's address for WeChat: BASE with the user, group, question and its time as a query; a null
    // text when BASE is empty (the service gave no page, so nothing is shared).
    static QString shareLink(const QString& base, const QString& userId, const QString& groupId, const OLQuestion& question);
    // The share's description: the options' texts joined by ",".
    static QString shareDescription(const OLQuestion& question);
    // How long the next question is still held back, in milliseconds, NOW_MS being the local time.
    static qint64 remainingWaitMs(const OLQuestion& question, qint64 nowMs);

    QuesionResultViewController();
    ~QuesionResultViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    const OLQuestionPtr& question() const { return m_question; }
    void setQuestion(const OLQuestionPtr& q) { m_question = q; }
    int answerResult() const { return m_answerResult; }
    void setAnswerResult(int r) { m_answerResult = r; }
    const OLQesAnswerPtr& answerInfo() const { return m_answerInfo; }
    void setAnswerInfo(const OLQesAnswerPtr& a) { m_answerInfo = a; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& id) { m_groupId = id; }
    const UIImage& shareImage() const { return m_shareImage; }
    void setShareImage(const UIImage& image) { m_shareImage = image; }
    // The question screen that asks for the next question (not owned).
    void setDelegate(QuesionTableViewController* d) { m_delegate = d; }

    UILabel* lblResult() const { return m_lblResult; }
    UILabel* lblAnswerInfo() const { return m_lblAnswerInfo; }
    UIImageView* imgbg() const { return m_imgbg; }
    UIButton* btnShare() const { return m_btnShare; }
    UIButton* btnLastQuestion() const { return m_btnLastQuestion; }
    UIButton* btnAnswers() const { return m_btnAnswers; }
    UIImageView* waitingView() const { return m_waitingView; }
    ShareResultViewController* shareResult() const { return m_resultController; }

    void showAnswerResultInfo();
    void showWaitingAnimate(qint64 ms);
    void btnLastQuestionClicked();
    void btnAnswersClicked();
    void btnShareClicked();
    void shareToFamily();
    void onSelectBuddy(const OLBuddyPtr& buddy) override;
    void tryShowViewTip();
    void goBack();
    void shareResultGoBack();
    void shareResultComein();

private:
    void share(NSInteger index);
    void waitingDone();
    void fetchRightAnswer();
    CGRect waitingFrame() const;

    OLQuestionPtr m_question;
    int m_answerResult = 2;
    OLQesAnswerPtr m_answerInfo;
    QString m_groupId;
    UIImage m_shareImage;
    QPointer<QuesionTableViewController> m_delegate;

    UILabel* m_lblResult = nullptr;
    UILabel* m_lblAnswerInfo = nullptr;
    UIImageView* m_imgbg = nullptr;
    UIButton* m_btnShare = nullptr;
    UIButton* m_btnLastQuestion = nullptr;
    UIButton* m_btnAnswers = nullptr;
    QPointer<UIImageView> m_waitingView;

    QPointer<UINavigationController> m_navFamilyViewController;
    OLBuddyPtr m_selectedBuddy;
    QuizShareSender* m_sender = nullptr;
    QPointer<ShareResultViewController> m_resultController;
    bool m_tipShown = false;
};

// The page after a relative share: back to the quiz or into the chat.
class ShareResultViewController : public BaseUIViewController {
    Q_OBJECT
public:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void setDeletege(QuesionResultViewController* d) { m_delegate = d; }
    UIButton* btnBack() const { return m_btnBack; }
    UIButton* btnComein() const { return m_btnComein; }
    void btnbackClicked();
    void btnComeinClicked();

private:
    QPointer<QuesionResultViewController> m_delegate;
    UIButton* m_btnBack = nullptr;
    UIButton* m_btnComein = nullptr;
    UILabel* m_lbTip = nullptr;
};
