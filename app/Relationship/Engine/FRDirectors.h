#pragma once
// Directors turn the stage's current content into one animation of the relationship screen: the opening with the
// loading mask, the appearance of a user's circle, and the walk from the centre to a neighbour. Each builds one
// action manager per step from the stage's direct children (in list order, by user-data type and the
// forNextStage flag) and chains the steps through the managers' finish blocks. The chain holds the director weakly:
// a director released while a step runs skips the remaining steps and its finish block.
#include "FRActions.h"
#include "FRItems.h"

#include <functional>
#include <memory>

class FRDirectorBase : public std::enable_shared_from_this<FRDirectorBase> {
public:
    explicit FRDirectorBase(std::shared_ptr<FRStage> stage) : m_stage(std::move(stage)) {}
    virtual ~FRDirectorBase() = default;
    FRDirectorBase(const FRDirectorBase&) = delete;
    FRDirectorBase& operator=(const FRDirectorBase&) = delete;

    // Builds the steps from the stage as it is now.
    virtual void prepareForRun() {}
    virtual void startWithCompleteBlock(std::function<void()> done) { m_finish = std::move(done); }
    virtual void stop() {}
    // The end state at once.
    virtual void show() {}
    const std::shared_ptr<FRStage>& stage() const { return m_stage; }

protected:
    // Runs FN on this director when MGR finishes, unless the director is gone by then.
    template <typename D>
    void chain(FRActionMgr& mgr, void (D::*fn)())
    {
        std::weak_ptr<FRDirectorBase> weak = weak_from_this();
        mgr.startWithCompleteBlock([weak, fn] {
            if (const auto self = weak.lock())
                (static_cast<D*>(self.get())->*fn)();
        });
    }
    void finish();

    std::shared_ptr<FRStage> m_stage;

private:
    std::function<void()> m_finish;
};

// The circle of USER_ID appearing: the centre portrait grows in (its label hidden meanwhile), then the other
// portraits and the lines fade in one after the other, each set back to back.
class FRShowSelfDirector : public FRDirectorBase {
public:
    FRShowSelfDirector(std::shared_ptr<FRStage> stage, QString userID, const QString& loggedInUserID);
    void prepareForRun() override;
    void startWithCompleteBlock(std::function<void()> done) override;
    void show() override;
    bool isSelf() const { return m_isSelf; }
    QString userID() const { return m_userID; }
    // Shows or hides the label of every portrait of the director's user; other labels keep their state.
    void showAllDescs(bool show);
    FRActionMgr& firstStep() { return m_first; }
    FRActionMgr& secondStep() { return m_second; }

private:
    void afterFirst();
    QString m_userID;
    bool m_isSelf = false;
    FRActionMgr m_first, m_second;
};

// The opening: two pairs of map tiles slide through the mask's round window (twice), settle in the middle, then
// the grid fades in while the window and the remaining tile grow back to the tile's natural size.
class FRLoadingDirector : public FRDirectorBase {
public:
    static constexpr CGFloat kWindow = 236;
    static constexpr float kStepSeconds = 0.7f;

    FRLoadingDirector(std::shared_ptr<FRStage> stage, const CGRect& visualRect);
    void prepareForRun() override;
    void startWithCompleteBlock(std::function<void()> done) override;
    void show() override;
    int getNumberValue() const { return m_number; }
    CGSize imageSize() const { return m_imageSize; }
    FRActionMgr& firstStep() { return m_first; }
    FRActionMgr& secondStep() { return m_second; }
    FRActionMgr& thirdStep() { return m_third; }

private:
    void setBackgroundInitInfo();
    void runFirstStepTimes();
    void afterFirst();
    void runOtherSteps();
    void afterSecond();
    void setBackgroundPosWithLoopIndex(int n);
    CGFloat startX(int index) const;
    CGRect m_visualRect;
    CGSize m_imageSize;
    CGFloat m_tileWidth = 0;
    int m_number = 0;
    FRActionMgr m_first, m_second, m_third;
};

// The walk: FROM (the tapped neighbour) becomes the centre in the place of TO (the current centre). Step 1 fades
// out everything of the old circle but the pair and their line; they are then removed; step 2 moves the pair, their
// line and the map by the offset between them while the two swap sizes; step 3 fades in the next circle (the
// children marked forNextStage), whose marks are then cleared.
class FRToNeighborDirector : public FRDirectorBase {
public:
    static constexpr float kStepSeconds = 0.4f;

    FRToNeighborDirector(std::shared_ptr<FRStage> stage, const std::shared_ptr<FRPortrait>& fromItem,
                         const std::shared_ptr<FRPortrait>& toItem);
    void prepareForRun() override;
    void startWithCompleteBlock(std::function<void()> done) override;
    void show() override;
    // 10 points along the walk; 0 when the two centres coincide.
    CGSize lineOffset() const { return m_lineOffset; }
    FRActionMgr& firstStep() { return m_first; }
    FRActionMgr& secondStep() { return m_second; }
    FRActionMgr& thirdStep() { return m_third; }

private:
    void calculateLineMoveOffset();
    void removeUselessItemFromStage();
    void afterFirst();
    void afterSecond();
    void afterThird();
    bool isOtherPortrait(const FRItemPtr& child) const;
    bool isOtherLine(const FRItemPtr& child) const;
    std::weak_ptr<FRPortrait> m_fromItem, m_toItem;
    QString m_fromUserID, m_toUserID;
    CGPoint m_moveBy;
    CGSize m_lineOffset;
    FRActionMgr m_first, m_second, m_third;
};
