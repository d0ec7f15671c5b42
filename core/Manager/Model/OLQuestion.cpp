#include "Manager/Model/OLQuestion.h"

#include <algorithm>

qint64 OLQuestion::waitMs() const
{
    // A missing time reads as INT64_MIN; the difference of two present times cannot overflow.
    if (m_next == LLONG_MIN || m_current == LLONG_MIN)
        return 0;
    if (m_next < 0 || m_current < 0)
        return 0;
    return std::clamp<qint64>(m_next - m_current, 0, kMaxWaitMs);
}
