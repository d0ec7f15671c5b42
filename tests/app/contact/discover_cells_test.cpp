// The discover page's cells for recommended people, offscreen: only gender 1 gets the man's placeholder and icon,
// the age text is shown as the recommendation gives it, and a name pushes the gender icon to 10 points after it
// and the age to 13 points after the icon's left edge.
#include "ui_driving.h"
#include "clone_paths.h"

#include "Discover/DiscoverViewController.h"
#include "Manager/Model/OLBuddy.h"

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

bool samePicture(const UIImage& a, const QString& name)
{
    return !a.isNull() && a.pixmap().toImage() == UIImage::imageNamed(name).pixmap().toImage();
}

TEST(DiscoverCells, TakeThePlaceholderOfTheGenderAndLayTheirFirstLineOut)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    DiscoverListCell row(QStringLiteral("cell"));
    DiscoverImgsCell tile;
    const struct {
        int gender;
        const char* placeholder;
        const char* icon;
    } genders[] = {{1, "contacthead_male_default", "ico_male"}, {0, "contacthead_female_default", "ico_female"},
                   {-1, "contacthead_female_default", "ico_female"}};
    for (const auto& g : genders) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QStringLiteral("700"));
        b->setName(QStringLiteral("周红"));
        b->setGender(g.gender);
        b->setBirthYear(QStringLiteral("35岁"));
        b->setSignature(QStringLiteral("爱好旅游"));
        row.setBuddy(b);
        tile.setBuddy(b);
        EXPECT_TRUE(samePicture(row.portrait()->image(), QString::fromLatin1(g.placeholder))) << g.gender;
        EXPECT_TRUE(samePicture(tile.portrait()->image(), QString::fromLatin1(g.placeholder))) << g.gender;
        EXPECT_TRUE(samePicture(row.genderImage()->image(), QString::fromLatin1(g.icon))) << g.gender;
        EXPECT_TRUE(samePicture(tile.genderImage()->image(), QString::fromLatin1(g.icon))) << g.gender;
        EXPECT_EQ(row.ageLabel()->text(), QStringLiteral("35岁"));
        EXPECT_EQ(row.descLabel()->text(), QStringLiteral("爱好旅游"));
    }
    for (const char* name : {"周红", "欧阳青青和她的一家人在杭州"}) {
        auto b = std::make_shared<OLBuddy>();
        b->setName(QString::fromUtf8(name));
        row.setBuddy(b);
        const CGRect n = row.nameLabel()->frame();
        EXPECT_EQ(n.size(), row.nameLabel()->sizeThatFits(CGSize(320, 2000))) << name;
        EXPECT_EQ(row.genderImage()->frame().x(), n.right() + 10) << name;
        EXPECT_EQ(row.ageLabel()->frame().x(), row.genderImage()->frame().x() + 13) << name;
    }
}

} // namespace
