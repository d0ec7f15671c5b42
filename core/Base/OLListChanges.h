#pragma once
// OLListChanges: the changes made to a list that the service also answers whole. Notices and the user's own
// operations change such a list one record at a time, while a whole-list read is in flight; the service computed
// that answer before the change, and applying it would undo the change (a notice's conversation gone, a read
// count back). A manager counts each change (changed()), notes the count when it sends a read (mark()) and
// applies the answer only when nothing changed since (unchangedSince(mark)); otherwise it reads again, since the
// service has the change by then, at most kRereads times in a row (then the last answer is applied, so a stream
// of notices cannot keep the caller waiting). Main thread only.
#include <QtGlobal>

class OLListChanges {
public:
    static constexpr int kRereads = 5;

    void changed() { ++m_count; }
    quint64 mark() const { return m_count; }
    bool unchangedSince(quint64 mark) const { return mark == m_count; }
    // Whether an answer to the read sent at MARK, the REREADS-th read again in a row, must be read again.
    bool readAgain(quint64 mark, int rereads) const { return !unchangedSince(mark) && rereads < kRereads; }

private:
    quint64 m_count = 0;
};
