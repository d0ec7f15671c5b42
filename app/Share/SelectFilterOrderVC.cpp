/*
 * Feeds a single order row to the shared panel and keeps the chosen index, which confirm passes to
 * the block; cancel passes -1, an index no title has.
 */
#include "Share/SelectFilterOrderVC.h"

QList<std::pair<QString, QStringList>> SelectFilterOrderVC::rows() const
{
    return {{QStringLiteral("排序"), {QStringLiteral("随机"), QStringLiteral("最新"), QStringLiteral("最热")}}};
}

void SelectFilterOrderVC::viewDidLoad()
{
    SelectFilterPanel::viewDidLoad();
    viewOrder()->setOnPress([this](UIButton* b) { btnFilterPressed(b); });
    // With a default of 5 no choice is shown and m_selectIndex stays 0, so confirming without a
    // press answers 0.
    if (m_defaultIndex >= 0 && m_defaultIndex <= 2) {
        m_selectIndex = m_defaultIndex;
        viewOrder()->showChoice(m_selectIndex, false);
    }
}

void SelectFilterOrderVC::btnFilterPressed(UIButton* sender)
{
    m_selectIndex = sender->tag();
    viewOrder()->showChoice(m_selectIndex, true);
}

void SelectFilterOrderVC::answerCancel()
{
    if (m_filterBlock)
        m_filterBlock(-1);
}

void SelectFilterOrderVC::answerConfirm()
{
    if (m_filterBlock)
        m_filterBlock(m_selectIndex);
}
