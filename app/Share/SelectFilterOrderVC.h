#pragma once
// The anonymous feed's order panel, scene "SelectFilterOrderVC" of "SelectFilter": the order row alone (0 random,
// 1 newest, 2 hottest). Confirm answers the order, cancel -1. An out-of-range default leaves the row as drawn.
#include "Share/SelectFilterPanel.h"

#include <functional>

class SelectFilterOrderVC : public SelectFilterPanel {
    Q_OBJECT
public:
    using FilterBlock = std::function<void(NSInteger order)>;

    void setDefaultIndex(NSInteger i) { m_defaultIndex = i; }
    void setFilterBlock(FilterBlock block) { m_filterBlock = std::move(block); }
    NSInteger selectIndex() const { return m_selectIndex; }

    void viewDidLoad() override;
    void btnFilterPressed(UIButton* sender);

    SelectFilterRow* viewOrder() const { return row(0); }

protected:
    QList<std::pair<QString, QStringList>> rows() const override;
    void answerCancel() override;
    void answerConfirm() override;

private:
    NSInteger m_defaultIndex = 0;
    NSInteger m_selectIndex = 0;
    FilterBlock m_filterBlock;
};
