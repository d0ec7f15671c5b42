#pragma once
// The photo album of the desktop: the pictures of the user's Pictures folder (QStandardPaths) and of its
// subfolders, one group per folder with the top folder first, and the picker that lets the user choose up to a
// limit of them. The application's picker is a screen presented over the caller (groups, thumbnails, the count
// chosen, done always enabled); tests install the scripted stand-in, which answers the files it was given.
#include "uikit/UIKit.h"

#include <QObject>
#include <QStringList>
#include <functional>

struct OLAlbumGroup {
    QString name;        // the folder's name
    QString folder;      // its path
    QStringList photos;  // its pictures, by name
};

// The groups under ROOT (the Pictures folder when empty): ROOT itself first, then its subfolders at any depth in
// path order; a folder without pictures gives no group.
QList<OLAlbumGroup> OLAlbumGroups(const QString& root = {});
// The Pictures folder; tests name another one (empty: back to the system's).
QString OLAlbumRoot();
void OLAlbumSetRootForTesting(const QString& folder);

class OLAlbumPicker {
public:
    virtual ~OLAlbumPicker() = default;
    // Lets the user choose at most LIMIT pictures; DONE gets their paths in the order chosen (none after a cancel
    // or with nothing chosen), never after GUARD is gone.
    virtual void pick(UIViewController* guard, int limit, std::function<void(const QStringList&)> done) = 0;
};

// The picker screen, presented over the caller.
class OLAlbumScreenPicker : public OLAlbumPicker {
public:
    void pick(UIViewController* guard, int limit, std::function<void(const QStringList&)> done) override;
};

// Answers the paths it was given, at most the limit of them, and records the limits asked for.
class OLScriptedAlbumPicker : public OLAlbumPicker {
public:
    QStringList next;
    QList<int> limits;
    void pick(UIViewController*, int limit, std::function<void(const QStringList&)> done) override
    {
        limits.append(limit);
        if (done)
            done(next.mid(0, limit));
    }
};

// The picker screen: a bar of groups over a grid of the group's thumbnails; a tap chooses or unchooses a picture
// (no more than the limit), the title shows how many are chosen, "完成" answers them and "取消" answers none.
class OLAlbumPickerViewController : public UIViewController {
    Q_OBJECT
public:
    OLAlbumPickerViewController(int limit, std::function<void(const QStringList&)> done);

    const QList<OLAlbumGroup>& groups() const { return m_groups; }
    int groupIndex() const { return m_group; }
    void showGroup(int index);
    // Chooses or unchooses the picture at INDEX of the shown group.
    void togglePhoto(int index);
    const QStringList& chosen() const { return m_chosen; }
    void done();
    void cancel();

    UISegmentedControl* groupBar = nullptr;
    UIScrollView* grid = nullptr;
    QList<UIButton*> tiles;
    UIButton* btnDone = nullptr;
    UIButton* btnCancel = nullptr;
    UILabel* countLabel = nullptr;

protected:
    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    void finish(const QStringList& paths);
    void layoutGrid();
    QString pathAt(int index) const;

    int m_limit;
    std::function<void(const QStringList&)> m_done;
    QList<OLAlbumGroup> m_groups;
    int m_group = 0;
    QStringList m_chosen;
};
