#pragma once
// What the quiz's rows are handed of the core's records (QesRankPersonCell only draws), and the one way the quiz
// screens report a failed request.
#include "Group/ui/QesRankPersonCell.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLQuestion.h"
#include "OrvaleFaceAppDelegate.h"

#include <optional>

namespace QuizEntries {

inline std::optional<QesRankPersonCell::Entry> of(const OLBuddyPtr& b)
{
    if (!b)
        return std::nullopt;
    return QesRankPersonCell::Entry{b->name(), b->portrait(), b->gender()};
}

inline std::optional<QesRankPersonCell::Entry> of(const OLGroupPtr& g)
{
    if (!g)
        return std::nullopt;
    return QesRankPersonCell::Entry{g->name(), g->pic(), 0};
}

template <class T>
std::shared_ptr<T> at(const QList<std::shared_ptr<T>>& list, qsizetype i)
{
    return i >= 0 && i < list.size() ? list[i] : nullptr;
}

inline QStringList names(const QList<OLBuddyPtr>& users)
{
    QStringList out;
    for (const OLBuddyPtr& b : users)
        out << (b ? b->name() : QString());
    return out;
}

// An alert with the error's text over SCREEN; nothing for an error without one.
inline void handleSendMessageError(UIViewController* screen, const OLError& error)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const QString text = error.getDescription();
    if (app && !text.isEmpty())
        app->showAlert(screen, text);
}

} // namespace QuizEntries
