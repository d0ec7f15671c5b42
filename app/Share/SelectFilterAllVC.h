#pragma once
// The anonymous feed's filter panel with two rows, scene "SelectFilterAllVC" of "SelectFilter": who posted
// (0 everybody, 1 women) and the order (0 random, 1 newest, 2 hottest). Confirm answers (condition, order),
// cancel (-1, -1). Defaults out of range leave a row at 0.
#include "Share/SelectFilterPanel.h"

#include <functional>

class SelectFilterAllVC : public SelectFilterPanel {
    Q_OBJECT
public:
    using FilterBlock = std::function<void(NSInteger condition, NSInteger order)>;

    void setDefaultConditionIndex(NSInteger i) { m_defaultCondition = i; }
    void setDefaultOrderIndex(NSInteger i) { m_defaultOrder = i; }
    void setFilterBlock(FilterBlock block) { m_filterBlock = std::move(block); }
    NSInteger selectConditionIndex() const { return m_selectCondition; }
    NSInteger selectOrderIndex() const { return m_selectOrder; }

    void viewDidLoad() override;
    void btnConditionPressed(UIButton* sender);
    void btnOrderPressed(UIButton* sender);
    // Shows the current choices at once.
    void updateLayoutNoAnimation();

    SelectFilterRow* viewCondition() const { return row(0); }
    SelectFilterRow* viewOrder() const { return row(1); }

protected:
    QList<std::pair<QString, QStringList>> rows() const override;
    void answerCancel() override;
    void answerConfirm() override;

private:
    NSInteger m_defaultCondition = 0, m_defaultOrder = 0;
    NSInteger m_selectCondition = 0, m_selectOrder = 0;
    FilterBlock m_filterBlock;
};
