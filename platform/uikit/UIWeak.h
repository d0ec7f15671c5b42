#pragma once
// A weak reference to a delegate: when the delegate is a QObject it reads as null once that object is gone.
#include <QObject>
#include <QPointer>

template <class T>
class UIWeak {
public:
    UIWeak() = default;
    UIWeak(T* p) { set(p); } // NOLINT
    void set(T* p)
    {
        m_ptr = p;
        m_obj = dynamic_cast<QObject*>(p);
        m_isObject = !m_obj.isNull();
    }
    T* get() const { return (m_isObject && m_obj.isNull()) ? nullptr : m_ptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_ptr = nullptr;
    QPointer<QObject> m_obj;
    bool m_isObject = false;
};
