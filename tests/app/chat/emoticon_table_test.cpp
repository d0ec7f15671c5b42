// The emoticon tables: the system table, the keyboard's tabs and a group file, read from good and bad XML;
// the shared table built from the application's own file.
#include "Chat/OFEmotion.h"
#include "Chat/SystemEmotionController.h"
#include "Chat/ChatFace.h"
#include "clone_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qstring_print.h"

// Each record carries the code as both id and description, the picture's name, and the width and
// height from the root element, since a pic states no size of its own.
TEST(EmoticonTables, SystemTableReadsEveryPicInOrderWithTheRootsSize)
{
    // The second pic is nested in a group, has its name before its ids, blanks around the first id
    // and another id after it, so one record covers depth, child order, trimming and the choice
    // between ids.
    const auto read = OFEmotionReadSystemTable(R"(<?xml version="1.0" encoding="UTF-8"?>
<emotions width="24" height="22">
  <pic><id>:/微笑</id><name>emo_smile</name></pic>
  <group><pic><name>emo_cry</name><id> :/哭 </id><id>:/second</id></pic></group>
  <pic><id>:/空</id></pic>
</emotions>)");
    EXPECT_TRUE(read.error.isEmpty());
    ASSERT_EQ(read.records.size(), 3);
    EXPECT_EQ(read.records[0], (OFEmotion{":/微笑", ":/微笑", "emo_smile", 24, 22}));
    EXPECT_EQ(read.records[1], (OFEmotion{":/哭", ":/哭", "emo_cry", 24, 22})) << "first id, trimmed, anywhere in the tree";
    // The pic is still kept as a record, which is why three are counted above; only its path is
    // null.
    EXPECT_TRUE(read.records[2].path.isNull()) << "a pic without a name has no picture";
}

TEST(EmoticonTables, BadDocumentsGiveAnErrorAndNoRecordsAndLoadNothingOutside)
{
    const char* bad[] = {
        "",
        "<emotions><pic><id>:/a</id>",
        "not xml at all",
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><e><pic><id>&x;</id></pic></e>",
    };
    // Either outcome passes for each text: an error with no records at all, or no error and
    // exactly one record, so a partly read table never comes with an error.
    for (const char* xml : bad) {
        const auto read = OFEmotionReadSystemTable(xml);
        // On a Unix system /etc/passwd has a line for root, so that word in an id would mean the
        // entity had been expanded from the file.
        for (const OFEmotion& e : read.records)
            EXPECT_FALSE(e.emotionId.contains("root")) << "an outside entity is never loaded";
        if (read.error.isEmpty())
            EXPECT_EQ(read.records.size(), 1) << xml;
        else
            EXPECT_TRUE(read.records.isEmpty()) << xml;
    }
    // Here an error is required, unlike in the loop, and each of the three readers gets a text
    // that is empty or cut off.
    EXPECT_FALSE(OFEmotionReadSystemTable("<e><pic>").error.isEmpty());
    EXPECT_FALSE(OFEmotionReadTabs("").error.isEmpty());
    EXPECT_FALSE(OFEmotionReadGroup("<a").error.isEmpty());

    // A missing file gives an empty table.
    QTemporaryDir dir;
    SystemEmotionController missing(dir.filePath("systemEmotion.xml"));
    EXPECT_TRUE(missing.getSystemEmotionObjects().isEmpty());
}

TEST(EmoticonTables, TabsAndGroupFiles)
{
    const auto tabs = OFEmotionReadTabs(R"(<g><EmotionTab icon="a" filePath="" isSysEmo="YES"/>
        <x><EmotionTab icon="b" filePath="b.xml" isSysEmo="0"/></x><EmotionTab icon="c" isSysEmo=" 7"/>
        <EmotionTab icon="d" isSysEmo="no"/><EmotionTab icon="e" isSysEmo="true"/><EmotionTab icon="f"/></g>)");
    ASSERT_EQ(tabs.records.size(), 6);
    EXPECT_EQ(tabs.records[1], (OFEmotionTab{"b", "b.xml", false}));
    QList<bool> sys;
    for (const auto& t : tabs.records)
        sys.append(t.emotionIsSys);
    // In order a to f: YES, a 7 after a blank and true count as set; 0, no and a missing attribute
    // do not.
    EXPECT_EQ(sys, (QList<bool>{true, false, true, false, true, false}));

    const auto group = OFEmotionReadGroup(R"(<g><Emotion id="7" description=":/熊猫" path="panda"/><Emotion id="8"/></g>)");
    ASSERT_EQ(group.records.size(), 2);
    // A group file keeps id and description apart, and with no size given both dimensions are 0.
    EXPECT_EQ(group.records[0], (OFEmotion{"7", ":/熊猫", "panda", 0, 0}));
}

TEST(EmoticonTables, TheApplicationsTableHasItsSixtyTwoEmoticonsWithPictures)
{
    const ChatFace& face = ChatFace::sharedInstance();
    ASSERT_EQ(face.faceImageArray().size(), 62);
    EXPECT_EQ(face.imageFromFaceName(":/微笑"), "emo_smile");
    EXPECT_EQ(face.nameFromImageName("emo_almost"), ":/快哭了");
    EXPECT_TRUE(face.imageFromFaceName(":/nothing").isNull());
    // The dictionary is keyed by code, so two emoticons sharing one would leave fewer than 62
    // entries.
    EXPECT_EQ(face.nameImageDictionary().size(), 62) << "codes are unique";
    for (const QString& name : face.faceImageArray())
        EXPECT_TRUE(QFile::exists(QString::fromStdString(oltest::sourcePath("resources/images/")) + name + ".svg")) << name.toStdString();
}
