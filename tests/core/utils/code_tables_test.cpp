// The relation and area tables: the shipped files resolve as the screens need them, and the reader's rules
// (selection below the root element at any depth, direct children only, codes shared by both levels, missing or
// malformed files, no entity expansion) hold on small fixtures.
#include "Helper/OLAreaHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Helper/OLRelationHelper.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(CodeTables, ShippedAreaTable)
{
    struct Case {
        const char* code;
        const char* areaString; // null: unknown
        const char* shortName;
    };
    const Case cases[] = {
        {"440100", "广东 广州市", "广州市"},
        {"440000", "广东", "广东"},
        {"150000", "内蒙古", "内蒙古"},
        {"310115", "上海 浦东新区", "上海"}, // a district of a municipality
        {"110105", "北京 朝阳区", "北京"},
        {"500101", "重庆 万州区", "重庆"},
        {"810000", "香港", "香港"},
        {"820000", "澳门", "澳门"},
        {"710000", "台湾", "台湾"},
        {"999999", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(OLLibUtils::getAreaStringBycode(code), c.areaString ? QString::fromUtf8(c.areaString) : QString());
        EXPECT_EQ(OLLibUtils::getAreaShortNameBycode(code), c.shortName ? QString::fromUtf8(c.shortName) : QString());
    }
    const OLAreaHelper& areas = OLAreaHelper::getInstance();
    EXPECT_EQ(areas.provinceList().size(), 34);
    EXPECT_TRUE(areas.cityListByProvince(QStringLiteral("810000")).value_or(QList<OLAreaPtr>{{}}).isEmpty());
    EXPECT_FALSE(areas.cityListByProvince(QStringLiteral("440100")).has_value()); // a city names no province
    // Every code is six digits and unique over the file, so provinces and cities can share one lookup.
    QSet<QString> codes;
    int count = 0;
    for (const OLAreaPtr& p : areas.provinceList()) {
        codes.insert(p->code());
        ++count;
        const QList<OLAreaPtr> cities = areas.cityListByProvince(p->code()).value();
        for (const OLAreaPtr& c : cities) {
            EXPECT_EQ(c->parent(), p);
            EXPECT_EQ(c->code().size(), 6) << c->code().toStdString();
            codes.insert(c->code());
            ++count;
        }
    }
    EXPECT_EQ(codes.size(), count);
}

TEST(CodeTables, ShippedRelationTable)
{
    const OLRelationHelper& relations = OLRelationHelper::getInstance();
    QStringList groups;
    for (const OLRelationPtr& g : relations.groupList())
        groups << g->name();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("长辈"), QStringLiteral("平辈"), QStringLiteral("晚辈"), QStringLiteral("其他")}));

    // Every role resolves by its code to itself, under its group; codes are unique over groups and roles.
    QSet<QString> codes;
    int count = 0;
    for (const OLRelationPtr& g : relations.groupList()) {
        EXPECT_EQ(relations.roleByCode(g->code()), g);
        EXPECT_FALSE(g->parent());
        codes.insert(g->code());
        ++count;
        const QList<OLRelationPtr> roles = relations.roleListByGroup(g->code()).value();
        EXPECT_FALSE(roles.isEmpty()) << g->name().toStdString();
        for (const OLRelationPtr& r : roles) {
            EXPECT_EQ(relations.roleByCode(r->code()), r);
            EXPECT_EQ(r->parent(), g);
            EXPECT_EQ(OLLibUtils::getBuddyRelation(r->code()), r->name());
            EXPECT_FALSE(relations.roleListByGroup(r->code()).has_value()); // a role names no group
            codes.insert(r->code());
            ++count;
        }
    }
    EXPECT_EQ(codes.size(), count);
    const auto role = [&](const char* name) {
        for (const OLRelationPtr& g : relations.groupList()) {
            const QList<OLRelationPtr> roles = relations.roleListByGroup(g->code()).value();
            for (const OLRelationPtr& r : roles)
                if (r->name() == QString::fromUtf8(name))
                    return g->name();
        }
        return QString();
    };
    EXPECT_EQ(role("爸爸"), QStringLiteral("长辈"));
    EXPECT_EQ(role("哥哥"), QStringLiteral("平辈"));
    EXPECT_EQ(role("外孙女"), QStringLiteral("晚辈"));
    EXPECT_TRUE(OLLibUtils::getBuddyRelation(QStringLiteral("no-such-code")).isNull());
}

TEST(CodeTables, ReaderRules)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "familyship.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <Group Name="outside" id="9"/>
  <Direct>
    <Group Name="A" id="1"><Role Name="a1" id="11"/><Wrap><Role Name="deep" id="12"/></Wrap><Role Name="noid"/></Group>
    <Section><Group Name="B" id="2"/></Section>
    <Group Name="C" id="1"><Role Name="c1" id="13"/></Group>
  </Direct>
</Root>)");
    OLRelationHelper h(path);
    ASSERT_EQ(h.groupList().size(), 3); // the nested group counts, the one outside "Direct" does not
    EXPECT_EQ(h.groupList()[1]->name(), QStringLiteral("B"));
    EXPECT_FALSE(h.roleByCode(QStringLiteral("9")));
    EXPECT_FALSE(h.roleByCode(QStringLiteral("12"))); // not a direct child of its group
    // A later record with an earlier code replaces it in the lookups; the list keeps both.
    EXPECT_EQ(h.roleByCode(QStringLiteral("1"))->name(), QStringLiteral("C"));
    EXPECT_EQ(h.roleListByGroup(QStringLiteral("1")).value().size(), 1);
    EXPECT_TRUE(h.roleListByGroup(QStringLiteral("2")).value().isEmpty());
    EXPECT_EQ(h.roleByCode(QStringLiteral("11"))->parent()->name(), QStringLiteral("A"));
}

TEST(CodeTables, UnreadableFilesLeaveEmptyTables)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"missing", QByteArray()},
        {"malformed", "<Conntry><Province Name=\"x\" id=\"1\">"},
        {"not xml", "\xff\xfe garbage"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.text.isNull() ? dir.filePath(QStringLiteral("none.xml")) : writeFile(dir, "area.xml", c.text);
        OLAreaHelper h(path);
        EXPECT_TRUE(h.provinceList().isEmpty());
        EXPECT_FALSE(h.areaByCode(QStringLiteral("1")));
        EXPECT_FALSE(h.cityListByProvince(QStringLiteral("1")).has_value());
    }
}

TEST(CodeTables, EntitiesAreNotExpanded)
{
    QTemporaryDir dir;
    const QString secret = writeFile(dir, "secret.txt", "TOPSECRET");
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Conntry [<!ENTITY ext SYSTEM \"file://" + secret.toUtf8() +
                           "\"><!ENTITY in \"inner\">]>\n<Conntry><Province Name=\"&ext;&in;\" id=\"1\"/></Conntry>";
    OLAreaHelper h(writeFile(dir, "area.xml", xml));
    for (const OLAreaPtr& p : h.provinceList())
        EXPECT_FALSE(p->name().contains(QStringLiteral("TOPSECRET")));
}

} // namespace
