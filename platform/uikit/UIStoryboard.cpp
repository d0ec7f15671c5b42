/*
 * Keeps a process-wide table from storyboard name to scene factories and builds view controllers
 * from it. A storyboard object holds just its name and looks the scene up at each instantiation,
 * so scenes registered later are found by objects handed out earlier. Where no scene can be built,
 * the caller gets a placeholder controller instead of null.
 */
#include "UIStoryboard.h"

#include "UILabel.h"

#include <QMap>

namespace {
struct Scene {
    UIStoryboard::Factory factory;
    bool placeholder = false;
};
struct Board {
    QMap<QString, Scene> scenes;
    QString initial;
    bool hasInitial = false;
};
// The function-local static is created on first use, so static initialisers in other source files
// can register scenes in any order.
QMap<QString, Board>& registry()
{
    static QMap<QString, Board> r;
    return r;
}
} // namespace

UIStoryboardPtr UIStoryboard::storyboardWithName(const QString& name)
{
    if (!registry().contains(name)) {
        qWarning("storyboard %s is not registered", qPrintable(name));
        return nullptr;
    }
    return UIStoryboardPtr(new UIStoryboard(name));
}

void UIStoryboard::registerScene(const QString& storyboard, const QString& identifier, Factory factory)
{
    registry()[storyboard].scenes[identifier] = {std::move(factory), false};
}

void UIStoryboard::setInitialScene(const QString& storyboard, const QString& identifier)
{
    // Creates the storyboard's entry when there is none, so the name counts as registered even
    // before it has a scene.
    Board& b = registry()[storyboard];
    b.initial = identifier;
    b.hasInitial = true;
}

void UIStoryboard::registerPlaceholderScenes(const QString& storyboard, const QStringList& identifiers)
{
    Board& b = registry()[storyboard];
    for (const QString& id : identifiers) {
        if (b.scenes.contains(id) && !b.scenes[id].placeholder)
            continue; // a built scene stays
        // The lambda captures copies of both strings, as it can run long after this call's
        // arguments are gone.
        b.scenes[id] = {[storyboard, id] { return new UIPlaceholderViewController(storyboard, id); }, true};
    }
}

bool UIStoryboard::hasScene(const QString& storyboard, const QString& identifier)
{
    // The contains test comes first because operator[] would insert an empty entry for an unknown
    // name, which storyboardWithName would then accept.
    return registry().contains(storyboard) && registry()[storyboard].scenes.contains(identifier);
}

bool UIStoryboard::isPlaceholderScene(const QString& storyboard, const QString& identifier)
{
    return hasScene(storyboard, identifier) && registry()[storyboard].scenes[identifier].placeholder;
}

QString UIStoryboard::initialSceneIdentifier(const QString& storyboard)
{
    return registry().value(storyboard).initial;
}

QStringList UIStoryboard::storyboardNames() { return registry().keys(); }

QStringList UIStoryboard::sceneIdentifiers(const QString& storyboard) { return registry().value(storyboard).scenes.keys(); }

UIViewController* UIStoryboard::instantiate(const QString& identifier)
{
    // Works on an implicitly shared copy, so a factory that registers scenes while it runs does
    // not invalidate the iterator.
    const Board b = registry().value(m_name);
    auto it = b.scenes.find(identifier);
    UIViewController* vc = nullptr;
    if (it != b.scenes.end() && it->factory)
        vc = it->factory();
    // An unknown identifier, an empty factory and a factory that returns null all end here.
    if (!UIKIT_SOFT_ASSERT(vc))
        vc = new UIPlaceholderViewController(m_name, identifier);
    vc->setStoryboard(shared_from_this(), identifier);
    return vc;
}

UIViewController* UIStoryboard::instantiateInitialViewController()
{
    const Board b = registry().value(m_name);
    // The empty identifier makes the placeholder take the storyboard name as its title and show
    // "(initial scene)" in its label.
    if (!UIKIT_SOFT_ASSERT(b.hasInitial))
        return new UIPlaceholderViewController(m_name, QString());
    return instantiate(b.initial);
}

UIViewController* UIStoryboard::instantiateViewControllerWithIdentifier(const QString& identifier)
{
    return instantiate(identifier);
}

UIPlaceholderViewController::UIPlaceholderViewController(const QString& storyboard, const QString& identifier)
    : m_storyboard(storyboard), m_identifier(identifier)
{
    setTitle(identifier.isEmpty() ? storyboard : identifier);
}

void UIPlaceholderViewController::viewDidLoad()
{
    UIView* v = view();
    v->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
    auto* label = new UILabel(CGRect(20, 0, v->frame().width() - 40, v->frame().height()));
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::darkGrayColor());
    // The two-argument arg fills both markers in one pass, so a "%2" inside the storyboard name
    // stays literal.
    label->setText(QStringLiteral("%1\n%2").arg(m_storyboard, m_identifier.isEmpty() ? QStringLiteral("(initial scene)") : m_identifier));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->addSubview(label);
}
