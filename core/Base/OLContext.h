#pragma once
// OLContext2 / OLContext3: plain holders of two or three context objects carried through one completion.
// Put one into a callback's context with QVariant::fromValue(OLContext2{a, b}); read it back with
// result.context().value<OLContext2>().
#include <QVariant>

class OLContext2
{
public:
    OLContext2() = default;
    OLContext2(QVariant c1, QVariant c2) : m_context1(std::move(c1)), m_context2(std::move(c2)) {}

    const QVariant& context1() const { return m_context1; }
    const QVariant& context2() const { return m_context2; }
    void setContext1(const QVariant& v) { m_context1 = v; }
    void setContext2(const QVariant& v) { m_context2 = v; }

private:
    QVariant m_context1;
    QVariant m_context2;
};

class OLContext3 : public OLContext2
{
public:
    OLContext3() = default;
    OLContext3(QVariant c1, QVariant c2, QVariant c3) : OLContext2(std::move(c1), std::move(c2)), m_context3(std::move(c3)) {}

    const QVariant& context3() const { return m_context3; }
    void setContext3(const QVariant& v) { m_context3 = v; }

private:
    QVariant m_context3;
};

Q_DECLARE_METATYPE(OLContext2)
Q_DECLARE_METATYPE(OLContext3)
