#pragma once
// OLCodeTable: a two-level table of named codes read from an XML file (groups of family roles, provinces with
// their cities). The top-level records are the elements an XPath selects; their records are the direct child
// elements of one name. Every record carries the attributes "Name" (display name) and "id" (code).
//
// Reading is local and inert: no network access, no external entities or DTDs, no entity expansion. A file that
// cannot be read or parsed leaves the table empty (the failure is logged). Codes are compared as texts; a later
// record with an earlier code replaces it in the code lookup, the lists keep every record; a record without "id"
// is listed but never found by code.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One record of a table: a group or role, a province or city.
template <class Tag>
class OLCodeRecord {
public:
    using Ptr = std::shared_ptr<OLCodeRecord>;
    OLCodeRecord(Ptr parent, QString name, QString code)
        : m_parent(std::move(parent)), m_name(std::move(name)), m_code(std::move(code)) {}
    // The group of a role (the province of a city); null for a top-level record.
    const Ptr& parent() const { return m_parent; }
    const QString& name() const { return m_name; }
    const QString& code() const { return m_code; }

private:
    Ptr m_parent;
    QString m_name;
    QString m_code;
};

// What the reader saw of one element: its "Name" and "id" attributes (null when absent).
struct OLCodeTableElement {
    QString name;
    QString code;
};

// The elements of a table file in document order: each top-level record with its child records.
struct OLCodeTableRead {
    bool ok = false; // false: unreadable or not XML, or the selection failed
    QString error;   // why, when not ok
    QList<QPair<OLCodeTableElement, QList<OLCodeTableElement>>> groups;
};

// Parses XML bytes: the elements selected by topXPath, each with its direct children named childElement.
OLCodeTableRead OLReadCodeTable(const QByteArray& xml, const char* topXPath, const char* childElement);

// The table built from a read: top-level records in order, every record by code, each top record's children.
template <class Tag>
class OLCodeTable {
public:
    using Record = OLCodeRecord<Tag>;
    using Ptr = typename Record::Ptr;

    void fill(const OLCodeTableRead& read)
    {
        for (const auto& [top, children] : read.groups) {
            auto group = std::make_shared<Record>(nullptr, top.name, top.code);
            if (!top.code.isNull())
                m_byCode.insert(top.code, group);
            m_top.append(group);
            QList<Ptr> members;
            for (const OLCodeTableElement& c : children) {
                auto member = std::make_shared<Record>(group, c.name, c.code);
                if (!c.code.isNull())
                    m_byCode.insert(c.code, member);
                members.append(member);
            }
            if (!top.code.isNull())
                m_children.insert(top.code, members);
        }
    }
    const QList<Ptr>& top() const { return m_top; }
    Ptr byCode(const QString& code) const { return m_byCode.value(code); }
    // The children of a top-level code; nullopt for a code that names no top-level record.
    std::optional<QList<Ptr>> children(const QString& code) const
    {
        auto it = m_children.constFind(code);
        if (it == m_children.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    QList<Ptr> m_top;
    QHash<QString, Ptr> m_byCode;
    QHash<QString, QList<Ptr>> m_children;
};
