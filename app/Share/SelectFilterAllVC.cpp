/*
 * Feeds two choice rows to the shared panel and keeps the index chosen in each. Loading the view
 * applies the stored defaults and wires the presses, a press replaces one index, and confirm hands
 * both to the block.
 */
#include "Share/SelectFilterAllVC.h"

QList<std::pair<QString, QStringList>> SelectFilterAllVC::rows() const
{
    // A title's position is the value answered: "最热" in the second row is order 2. Reordering or
    // adding titles changes the answers and the range checks in viewDidLoad.
    return {{QStringLiteral("发布者"), {QStringLiteral("全部"), QStringLiteral("只看女性")}},
            {QStringLiteral("排序"), {QStringLiteral("随机"), QStringLiteral("最新"), QStringLiteral("最热")}}};
}

void SelectFilterAllVC::viewDidLoad()
{
    // The base call comes first, since the rows used below exist only once the view is loaded.
    SelectFilterPanel::viewDidLoad();
    if (m_defaultCondition == 0 || m_defaultCondition == 1)
        m_selectCondition = m_defaultCondition;
    if (m_defaultOrder >= 0 && m_defaultOrder <= 2)
        m_selectOrder = m_defaultOrder;
    viewCondition()->setOnPress([this](UIButton* b) { btnConditionPressed(b); });
    viewOrder()->setOnPress([this](UIButton* b) { btnOrderPressed(b); });
    updateLayoutNoAnimation();
}

void SelectFilterAllVC::updateLayoutNoAnimation()
{
    viewCondition()->showChoice(m_selectCondition, false);
    viewOrder()->showChoice(m_selectOrder, false);
}

void SelectFilterAllVC::btnConditionPressed(UIButton* sender)
{
    m_selectCondition = sender->tag();
    viewCondition()->showChoice(m_selectCondition, true);
}

void SelectFilterAllVC::btnOrderPressed(UIButton* sender)
{
    m_selectOrder = sender->tag();
    viewOrder()->showChoice(m_selectOrder, true);
}

void SelectFilterAllVC::answerCancel()
{
    if (m_filterBlock)
        m_filterBlock(-1, -1);
}

void SelectFilterAllVC::answerConfirm()
{
    if (m_filterBlock)
        m_filterBlock(m_selectCondition, m_selectOrder);
}
