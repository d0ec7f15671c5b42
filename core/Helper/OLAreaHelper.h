#pragma once
// The area table (resources/area.xml): provinces ("//Conntry//Province", the element name spelled so) with their
// direct "City" children, under six-digit division codes. Read once, on the first getInstance(), and answered
// from memory; a missing or malformed file leaves it empty (logged). Main thread only.
#include "Helper/OLCodeTable.h"

struct OLAreaTag;
using OLArea = OLCodeRecord<OLAreaTag>;
using OLAreaPtr = std::shared_ptr<OLArea>;

class OLAreaHelper {
public:
    static OLAreaHelper& getInstance();
    explicit OLAreaHelper(const QString& path);

    OLAreaPtr areaByCode(const QString& code) const { return m_table.byCode(code); }
    std::optional<QList<OLAreaPtr>> cityListByProvince(const QString& provinceCode) const { return m_table.children(provinceCode); }
    const QList<OLAreaPtr>& provinceList() const { return m_table.top(); }

    // The name to show for a place: a city of one of the four municipalities (北京, 天津, 上海, 重庆) shows its
    // province's name; any other city, and a province, its own name.
    static QString getShortName(const OLArea& area);

private:
    OLCodeTable<OLAreaTag> m_table;
};
