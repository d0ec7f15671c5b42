#pragma once
// Storyboards are code: a registry of scene factories keyed by storyboard name and scene identifier, one of them
// the storyboard's initial scene. A storyboard object is one loaded instance (identity matters to caches); its
// controllers remember it. A scene that is not built yet is a placeholder controller showing its names.
#include "UIViewController.h"

#include <QStringList>

class UIStoryboard : public std::enable_shared_from_this<UIStoryboard> {
public:
    using Factory = std::function<UIViewController*()>;

    // storyboardWithName:bundle: — a new instance each call; null when no scene of that storyboard is registered.
    static UIStoryboardPtr storyboardWithName(const QString& name);
    QString name() const { return m_name; }
    UIViewController* instantiateInitialViewController();
    // An identifier the storyboard does not hold gives a placeholder naming it (and a logged soft assert).
    UIViewController* instantiateViewControllerWithIdentifier(const QString& identifier);

    // Registry (process-wide). Registering an existing scene replaces its factory.
    static void registerScene(const QString& storyboard, const QString& identifier, Factory factory);
    static void setInitialScene(const QString& storyboard, const QString& identifier);
    static void registerPlaceholderScenes(const QString& storyboard, const QStringList& identifiers);
    static bool hasScene(const QString& storyboard, const QString& identifier);
    static bool isPlaceholderScene(const QString& storyboard, const QString& identifier);
    static QString initialSceneIdentifier(const QString& storyboard);
    static QStringList storyboardNames();
    static QStringList sceneIdentifiers(const QString& storyboard);

private:
    explicit UIStoryboard(const QString& name) : m_name(name) {}
    UIViewController* instantiate(const QString& identifier);
    QString m_name;
};

// Stands for a scene that is not built yet: shows the storyboard name and the scene identifier.
class UIPlaceholderViewController : public UIViewController {
    Q_OBJECT
public:
    UIPlaceholderViewController(const QString& storyboard, const QString& identifier);
    QString storyboardName() const { return m_storyboard; }
    QString identifier() const { return m_identifier; }
    void viewDidLoad() override;

private:
    QString m_storyboard;
    QString m_identifier;
};
