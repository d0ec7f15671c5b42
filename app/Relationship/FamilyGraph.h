#pragma once
// The graph side of the graph and list switch, made in one place: FamilyListVC asks makeFamilyGraph() for it and
// talks to it through the four operations below (the graph's centre, its display name, a walk to a user, the
// opening's animation). Until the family ring's screen is in, the graph is a stand-in that keeps a centre and
// shows its name; its scene is "RelationshipViewController" of the "Relationship" board.
#include "Common/BaseViewController.h"

class FamilyGraphPlaceholder : public BaseUIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;

    // The user in the middle of the graph: the logged-in user until showItemsForUserID moves it.
    QString getCurrentUserID() const;
    // That user's name: "" at home (the list then titles itself "我的亲友录"), else their display name.
    QString getCurrentUserDisplayName() const;
    void showItemsForUserID(const QString& userId);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated) { m_animated = animated; }
    UILabel* centreLabel() const { return m_label; }

private:
    void showCentre();
    QString m_userId;
    bool m_animated = true;
    UILabel* m_label = nullptr;
};

using FamilyGraphVC = FamilyGraphPlaceholder;

// The graph FamilyListVC embeds.
FamilyGraphVC* makeFamilyGraph();
