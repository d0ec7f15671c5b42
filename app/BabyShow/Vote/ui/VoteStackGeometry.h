#pragma once
// The arithmetic of the swipe-voting stack, apart from any view: where a card lies at a depth or at a scale
// between depths, how far a drag turns the top card, grows the cards behind and shows a badge, where a thrown card
// ends, and how a picture fills the card's picture area. Sizes below 1 point never divide.
#include "uikit/UIGeometry.h"

namespace VoteStackGeometry {

// Depth I (0 the top card): each card 10 % smaller than the one in front and its bottom edge 5 points lower.
CGRect boundsForIndex(const CGSize& container, int index);
CGPoint centerForIndex(const CGSize& container, int index);
// A scale P between depths (1 at the top, 0.9 one behind...).
CGRect boundsForPercent(const CGSize& container, CGFloat percent);
CGPoint centerForPercent(const CGSize& container, CGFloat percent);
// The scale of the card at depth I while the drag has grown the cards behind by RATIO (0 to 1).
CGFloat percentForDepth(int index, CGFloat ratio);

// The drag of DX points: the turn (radians, negative to the left; 10 degrees at two thirds of VIEW_WIDTH), the
// growth of the cards behind (full at a third of CONTAINER_WIDTH) and the badge's opacity (full at a quarter).
double turnForDrag(CGFloat dx, CGFloat viewWidth);
CGFloat growthForDrag(CGFloat dx, CGFloat containerWidth);
CGFloat badgeForDrag(CGFloat dx, CGFloat containerWidth);

// Where a card of CARD size centred at CENTRE ends when thrown along the line FROM–TO out of a view of VIEW size:
// just below or above the view along the line's slope; a level line (|Δy| < 0.5 point) throws it horizontally,
// and a line of no length to the side of MOVE_DIR (1 right, 0 left); the end lies clear of the view whatever
// the card's turn.
CGPoint throwEnd(const CGPoint& from, const CGPoint& to, const CGPoint& centre, const CGSize& card, const CGSize& view,
                 int moveDir);
// Thrown sideways by a button: just past the left or right edge of the view.
CGPoint sidewaysEnd(bool left, const CGPoint& centre, const CGSize& card, CGFloat viewWidth);

// A picture of IMAGE pixels placed in an AREA, filling it (the area is treated as a square of its width): cut
// on the sides, two thirds of the overflow on the right, or at top and bottom, two thirds at the bottom. An image
// or area without a size of at least 1 point both ways fills the area.
CGRect aspectFillToSquare(const CGSize& image, const CGSize& area);

} // namespace VoteStackGeometry
