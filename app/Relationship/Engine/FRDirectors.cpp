/*
 * Plays the screen's animations as chains of action managers. `prepareForRun` sorts the stage's
 * children into one manager per step, `startWithCompleteBlock` starts the first, and each step's
 * finish block calls the member function that leads to the next, until `finish` calls the caller's
 * block. Between steps these functions re-place, hide or remove children, and the next step's
 * actions capture the state they leave. `prepareForRun` only adds actions, so it belongs once
 * before the start; a second call would add them all again, and without it each step ends at its
 * first frame.
 */
#include "FRDirectors.h"

#include <cmath>

namespace {
const FRUserData_Portrait* portraitData(const FRItemPtr& c) { return frExactUserData<FRUserData_Portrait>(c->userData()); }
const FRUserData_Line* lineData(const FRItemPtr& c) { return frExactUserData<FRUserData_Line>(c->userData()); }

bool isPortraitOf(const FRItemPtr& c, const QString& user)
{
    const auto* d = portraitData(c);
    return d && d->userID == user;
}

// A line joins its two users in either direction, so the order of A and B does not matter.
bool isLineOf(const FRItemPtr& c, const QString& a, const QString& b)
{
    const auto* d = lineData(c);
    return d && ((d->fromUserID == a && d->toUserID == b) || (d->fromUserID == b && d->toUserID == a));
}

// Map tile K (INDEX -1: any tile), never the grid.
bool isTile(const FRItemPtr& c, int k = -1)
{
    const auto* d = frExactUserData<FRUserData_Background>(c->userData());
    return d && !d->isGrid && (k < 0 || d->index == k);
}

bool isGrid(const FRItemPtr& c)
{
    const auto* d = frExactUserData<FRUserData_Background>(c->userData());
    return d && d->isGrid;
}

// Only the exact type counts, not a subclass; the null check comes first because `typeid` here
// dereferences the pointer.
bool isMask(const FRItemPtr& c) { return c && typeid(*c) == typeid(FRLoadingMask); }

// Packs two numbers in the form `sizeValue` reads back: factors for a scale, points for a move.
QVariant sizeV(CGFloat w, CGFloat h) { return QVariant::fromValue(CGSize(w, h)); }

void fadeIn(FRActionMgr& m, const FRItemPtr& c, float start, float duration)
{
    m.addAction(frMakeAction<FRActionAlphaChange>(c, 0.0f, 1.0f, start, duration));
}
} // namespace

void FRDirectorBase::finish()
{
    if (m_finish) {
        // The block is moved out before the call, so it runs once per start, and a block that
        // starts the director again can store a new one without it being cleared afterwards.
        const std::function<void()> done = std::move(m_finish);
        m_finish = nullptr;
        done();
    }
}

// ---- show-self

FRShowSelfDirector::FRShowSelfDirector(std::shared_ptr<FRStage> stage, QString userID, const QString& loggedInUserID)
    : FRDirectorBase(std::move(stage)), m_userID(std::move(userID)), m_isSelf(m_userID == loggedInUserID)
{
}

void FRShowSelfDirector::showAllDescs(bool show)
{
    for (const FRItemPtr& c : m_stage->subItems())
        if (dynamic_cast<FRPortrait*>(c.get()) && isPortraitOf(c, m_userID))
            c->showDesc(show);
}

void FRShowSelfDirector::prepareForRun()
{
    showAllDescs(false);
    // Portraits and lines are counted separately, so both sequences begin at 0 and run side by
    // side: the third portrait and the third line both fade in from 0.2 to 0.3 s. An action leaves
    // its child alone until its window opens, so until then the child keeps the alpha it already
    // has.
    int i = 0, j = 0;
    for (const FRItemPtr& c : m_stage->subItems()) {
        if (isPortraitOf(c, m_userID)) {
            m_first.addAction(frMakeAction<FRActionScale>(c, sizeV(0, 0), sizeV(1, 1), 0, 0.5f));
            fadeIn(m_first, c, 0, 0.5f);
        } else if (portraitData(c)) {
            fadeIn(m_second, c, 0.1f * float(i++), 0.1f);
        } else if (lineData(c)) {
            fadeIn(m_second, c, 0.1f * float(j++), 0.1f);
        }
    }
}

void FRShowSelfDirector::startWithCompleteBlock(std::function<void()> done)
{
    FRDirectorBase::startWithCompleteBlock(std::move(done));
    chain(m_first, &FRShowSelfDirector::afterFirst);
}

void FRShowSelfDirector::afterFirst()
{
    showAllDescs(true);
    chain(m_second, &FRShowSelfDirector::finish);
}

void FRShowSelfDirector::show()
{
    CATransaction t;
    CATransaction::setDisableActions(true);
    m_first.show();
    m_second.show();
    // `afterFirst` does not run on this path, so the labels hidden by `prepareForRun` are turned
    // on here.
    showAllDescs(true);
}

// ---- loading

FRLoadingDirector::FRLoadingDirector(std::shared_ptr<FRStage> stage, const CGRect& visualRect)
    : FRDirectorBase(std::move(stage)), m_visualRect(visualRect)
{
}

// Start centre of a tile. Tile 0 is flush with the window's left edge with tile 1 to its right;
// tile 2 is flush with the right edge with tile 3 to its left. For a visual width of 320 and a
// tile width of 472 the window spans 42 to 278, and the centres of tiles 0 to 3 are 278, 750, 42
// and -430.
CGFloat FRLoadingDirector::startX(int index) const
{
    const CGFloat half = m_visualRect.width() / 2;
    const CGFloat w = m_tileWidth;
    switch (index) {
    case 0: return half - kWindow / 2 + w / 2;
    case 1: return half - kWindow / 2 + w / 2 + w;
    case 2: return half + kWindow / 2 - w / 2;
    default: return half + kWindow / 2 - w / 2 - w;
    }
}

void FRLoadingDirector::setBackgroundInitInfo()
{
    const CGFloat midY = m_visualRect.height() / 2;
    for (const FRItemPtr& c : m_stage->subItems()) {
        if (isTile(c)) {
            // Read before `setSize` overwrites it, since the last step scales back to this size.
            // The last tile in the list decides the size and width used for all of them, so the
            // tiles have to be of equal size.
            m_imageSize = c->size();
            const CGFloat h = m_imageSize.height();
            m_tileWidth = h > 0 ? kWindow * m_imageSize.width() / h : 0;
            c->setSize(CGSize(m_tileWidth, kWindow));
            c->setAlpha(1);
            const int index = frExactUserData<FRUserData_Background>(c->userData())->index;
            if (index >= 0 && index <= 3)
                c->setCenter(CGPoint(startX(index), midY));
        } else if (isMask(c)) {
            c->setAlpha(1);
        }
    }
}

void FRLoadingDirector::prepareForRun()
{
    setBackgroundInitInfo();
    const CGFloat w = m_tileWidth;
    // The distance from a flush tile's centre to the middle of the window: 118 for a tile width of
    // 472, which takes tile 0 from 278 to 160 and tile 2 from 42 to 160.
    const CGFloat d = w / 2 - kWindow / 2;
    // Keeps the speed of the first step, one tile width in 0.7 s: 118 of 472 points take 0.175 s.
    // The absolute value keeps the time from going negative when the tile is narrower than the
    // window; a zero width gives duration 0, which ends the move at once.
    const float secondSeconds = w > 0 ? float(kStepSeconds * std::trunc(std::fabs(d)) / w) : 0;
    // Undoes the shrinking to the window's height: a picture 590 high gives 2.5, and 236 * 2.5 is
    // 590 again.
    const float f = float(m_imageSize.height() / kWindow);
    for (const FRItemPtr& c : m_stage->subItems()) {
        // The moves are offsets from the centre captured at each start, so the same actions serve
        // both passes once the tiles have been re-placed.
        if (isTile(c, 0) || isTile(c, 1))
            m_first.addAction(frMakeAction<FRActionMove>(c, sizeV(0, 0), sizeV(-w, 0), 0, kStepSeconds));
        else if (isTile(c, 2) || isTile(c, 3))
            m_first.addAction(frMakeAction<FRActionMove>(c, sizeV(0, 0), sizeV(w, 0), 0, kStepSeconds));
        if (isTile(c, 0))
            m_second.addAction(frMakeAction<FRActionMove>(c, sizeV(0, 0), sizeV(-d, 0), 0, secondSeconds));
        else if (isTile(c, 2))
            m_second.addAction(frMakeAction<FRActionMove>(c, sizeV(0, 0), sizeV(d, 0), 0, secondSeconds));
        if (isGrid(c)) {
            fadeIn(m_third, c, 0, kStepSeconds);
        } else if (isTile(c, 2)) {
            m_third.addAction(frMakeAction<FRActionScale>(c, sizeV(1, 1), sizeV(f, f), 0, kStepSeconds));
        } else if (isMask(c)) {
            m_third.addAction(frMakeAction<FRActionScale>(c, sizeV(1, 1), sizeV(f, f), 0, kStepSeconds));
            m_third.addAction(frMakeAction<FRActionAlphaChange>(c, 1.0f, 0.0f, 0, kStepSeconds));
        }
    }
}

void FRLoadingDirector::startWithCompleteBlock(std::function<void()> done)
{
    FRDirectorBase::startWithCompleteBlock(std::move(done));
    m_number = 0;
    runFirstStepTimes();
}

void FRLoadingDirector::runFirstStepTimes()
{
    ++m_number;
    chain(m_first, &FRLoadingDirector::afterFirst);
}

void FRLoadingDirector::afterFirst()
{
    // The count is 1 after the first pass, which leads to a second one, and 2 after that, which
    // goes on to the next step. `m_first` is restarted from inside its own finish block; this
    // works because the manager touches nothing of itself after calling it.
    if (m_number <= 1) {
        setBackgroundPosWithLoopIndex(m_number);
        runFirstStepTimes();
    } else {
        runOtherSteps();
    }
}

void FRLoadingDirector::setBackgroundPosWithLoopIndex(int n)
{
    // The tile that slid out of the window goes behind its partner, so each pair keeps sliding without a gap.
    const CGFloat midY = m_visualRect.height() / 2;
    const bool odd = n % 2 != 0;
    for (const FRItemPtr& c : m_stage->subItems()) {
        // With a tile width of 472 and a visual width of 320, the first pass took tile 0 from 278
        // to -194 and tile 1 from 750 to 278. Tile 0 now goes to 750, and the second pass brings
        // it back to 278.
        if (isTile(c, odd ? 0 : 1))
            c->setCenter(CGPoint(startX(1), midY));
        else if (isTile(c, odd ? 2 : 3))
            c->setCenter(CGPoint(startX(3), midY));
    }
}

void FRLoadingDirector::runOtherSteps()
{
    const CGFloat midY = m_visualRect.height() / 2;
    for (const FRItemPtr& c : m_stage->subItems()) {
        // After the second pass tiles 0 and 2 are the ones at the window, so their partners can
        // vanish. The centres set below are the ones from which the second step's offset leads to
        // the middle.
        if (isTile(c, 1) || isTile(c, 3))
            c->setAlpha(0);
        else if (isTile(c, 0))
            c->setCenter(CGPoint(startX(0), midY));
        else if (isTile(c, 2))
            c->setCenter(CGPoint(startX(2), midY));
    }
    chain(m_second, &FRLoadingDirector::afterSecond);
}

void FRLoadingDirector::afterSecond()
{
    const CGPoint middle(m_visualRect.width() / 2, m_visualRect.height() / 2);
    for (const FRItemPtr& c : m_stage->subItems()) {
        if (isTile(c, 0) || isTile(c, 2))
            c->setCenter(middle);
        // Both tiles now lie on the same spot, and tile 2 is the one the third step enlarges.
        // Scaling changes only the size, so the centre set above stays.
        if (isTile(c, 0))
            c->setAlpha(0);
    }
    std::weak_ptr<FRDirectorBase> weak = weak_from_this();
    m_third.startWithCompleteBlock([weak] {
        const auto self = std::static_pointer_cast<FRLoadingDirector>(weak.lock());
        if (!self)
            return;
        for (const FRItemPtr& c : self->m_stage->subItems())
            if (isMask(c))
                c->setAlpha(0);
        self->finish();
    });
}

void FRLoadingDirector::show()
{
    CATransaction t;
    CATransaction::setDisableActions(true);
    m_first.show();
    m_second.show();
    m_third.show();
}

// ---- walk to a neighbour

FRToNeighborDirector::FRToNeighborDirector(std::shared_ptr<FRStage> stage, const std::shared_ptr<FRPortrait>& fromItem,
                                           const std::shared_ptr<FRPortrait>& toItem)
    : FRDirectorBase(std::move(stage)), m_fromItem(fromItem), m_toItem(toItem)
{
    // The ids are copied because the portraits are held only weakly; children can still be matched
    // once a portrait is gone.
    if (const auto* d = fromItem ? portraitData(fromItem) : nullptr)
        m_fromUserID = d->userID;
    if (const auto* d = toItem ? portraitData(toItem) : nullptr)
        m_toUserID = d->userID;
}

bool FRToNeighborDirector::isOtherPortrait(const FRItemPtr& c) const
{
    const auto* d = portraitData(c);
    return d && d->userID != m_fromUserID && d->userID != m_toUserID;
}

bool FRToNeighborDirector::isOtherLine(const FRItemPtr& c) const
{
    return lineData(c) && !isLineOf(c, m_fromUserID, m_toUserID);
}

void FRToNeighborDirector::calculateLineMoveOffset()
{
    const auto from = m_fromItem.lock();
    const auto to = m_toItem.lock();
    const CGPoint f = from ? from->center() : CGPointZero;
    const CGPoint t = to ? to->center() : CGPointZero;
    // With FROM at (300, 100) and TO at (160, 100) the pair moves by (-140, 0). The line offset
    // points from TO to FROM and is (10, 0), so `prepareForRun` moves the line and the map by
    // (-150, 0), 10 points further than the portraits. A portrait already released counts as lying
    // at the zero point.
    m_moveBy = t - f;
    const CGPoint along = f - t;
    const qreal length = std::hypot(along.x(), along.y());
    // Two portraits on one spot give no direction to shift the line along.
    m_lineOffset = length > 0 ? CGSize(10 * along.x() / length, 10 * along.y() / length) : CGSizeZero;
}

void FRToNeighborDirector::prepareForRun()
{
    calculateLineMoveOffset();
    const QVariant none = sizeV(0, 0);
    const QVariant move = sizeV(m_moveBy.x(), m_moveBy.y());
    const QVariant lineMove = sizeV(m_moveBy.x() - m_lineOffset.width(), m_moveBy.y() - m_lineOffset.height());
    int i = 0, j = 0;
    for (const FRItemPtr& c : m_stage->subItems()) {
        // Children of the next circle take part in the third step only; the `continue` keeps them
        // from being faded out or moved with the old one.
        if (c->forNextStage()) {
            if (isOtherPortrait(c))
                fadeIn(m_third, c, 0.1f * float(i++), 0.1f);
            else if (isOtherLine(c))
                fadeIn(m_third, c, 0.1f * float(j++), 0.1f);
            continue;
        }
        if (isOtherPortrait(c) || isOtherLine(c)) {
            m_first.addAction(frMakeAction<FRActionAlphaChange>(c, 1.0f, 0.0f, 0, kStepSeconds));
        } else if (isPortraitOf(c, m_fromUserID)) {
            m_second.addAction(frMakeAction<FRActionMove>(c, none, move, 0, kStepSeconds));
            // The two factors are reciprocal, so the portraits trade sizes: 55 * 16 / 11 is 80,
            // and 80 * 0.6875 is 55.
            m_second.addAction(frMakeAction<FRActionScale>(c, sizeV(1, 1), sizeV(16.0 / 11, 16.0 / 11), 0, kStepSeconds));
        } else if (isPortraitOf(c, m_toUserID)) {
            m_second.addAction(frMakeAction<FRActionMove>(c, none, move, 0, kStepSeconds));
            m_second.addAction(frMakeAction<FRActionScale>(c, sizeV(1, 1), sizeV(0.6875, 0.6875), 0, kStepSeconds));
        } else if (isLineOf(c, m_fromUserID, m_toUserID) || isTile(c)) {
            // `isTile` leaves out the grid, which therefore stays in place while the map moves.
            m_second.addAction(frMakeAction<FRActionMove>(c, none, lineMove, 0, kStepSeconds));
        }
    }
}

void FRToNeighborDirector::startWithCompleteBlock(std::function<void()> done)
{
    FRDirectorBase::startWithCompleteBlock(std::move(done));
    chain(m_first, &FRToNeighborDirector::afterFirst);
}

void FRToNeighborDirector::removeUselessItemFromStage()
{
    // Going backwards keeps the indices still to be visited valid when an entry is erased.
    for (std::size_t k = m_stage->getAllSubItemCount(); k-- > 0;) {
        const FRItemPtr c = m_stage->getSubItemAtIndex(k);
        if (!c->forNextStage() && (isOtherPortrait(c) || isOtherLine(c)))
            m_stage->removeSubItemAtIndex(k);
    }
}

void FRToNeighborDirector::afterFirst()
{
    removeUselessItemFromStage();
    chain(m_second, &FRToNeighborDirector::afterSecond);
}

void FRToNeighborDirector::afterSecond() { chain(m_third, &FRToNeighborDirector::afterThird); }

void FRToNeighborDirector::afterThird()
{
    // With the marks cleared, the next walk treats this circle as the old one. Only portraits and
    // lines are reset; other kinds of children keep their flag.
    for (const FRItemPtr& c : m_stage->subItems())
        if (dynamic_cast<FRPortrait*>(c.get()) || dynamic_cast<FRLine*>(c.get()))
            c->setForNextStage(false);
    finish();
}

void FRToNeighborDirector::show()
{
    CATransaction t;
    CATransaction::setDisableActions(true);
    m_first.show();
    m_second.show();
    m_third.show();
}
