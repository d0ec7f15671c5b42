#pragma once
// The completion record handed to every OLAsyncCallback and carried as the object of every event.
#include "Base/OLError.h"

#include <QVariant>

class OLAsyncResult
{
public:
    OLAsyncResult() = default;
    // initWithResult:successed:error:
    OLAsyncResult(QVariant result, bool successed, OLError error = {})
        : m_result(std::move(result)), m_successed(successed), m_error(std::move(error))
    {
    }

    // The operation's value (a record, a list, a text...), or an invalid QVariant for none.
    const QVariant& result() const { return m_result; }
    bool successed() const { return m_successed; }
    // The library error of a failure; null on success (and possibly on a failure without error).
    const OLError& error() const { return m_error; }
    // The callback's context object, copied in by OLAsyncCallback::invoke / invokeInMainThread.
    const QVariant& context() const { return m_context; }

    void setResult(const QVariant& v) { m_result = v; }
    void setSuccessed(bool v) { m_successed = v; }
    void setError(const OLError& e) { m_error = e; }
    void setContext(const QVariant& c) { m_context = c; }

    static OLAsyncResult success(QVariant result = {}) { return OLAsyncResult(std::move(result), true); }
    static OLAsyncResult failure(OLError error, QVariant result = {})
    {
        return OLAsyncResult(std::move(result), false, std::move(error));
    }

private:
    QVariant m_result;
    bool m_successed = false;
    OLError m_error;
    QVariant m_context;
};
Q_DECLARE_METATYPE(OLAsyncResult)
