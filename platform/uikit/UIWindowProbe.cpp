/*
 * Reports what the application's visible windows contain to a client on a local socket.
 * startFromEnvironment makes the probe and hands it to the application object, and listen opens
 * the server and hooks up its connections. A "views" line then runs describeWindows, which lays
 * out a window, filters its child widgets through shown and turns those left into JSON with
 * describeView. Nothing is kept between requests, so an answer reflects the widgets at the moment
 * the line is read.
 */
#include "UIWindowProbe.h"

#include "DTAttributedLabel.h"
#include "NSTextAttachment.h"
#include "UIBadgeView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISceneCheck.h"
#include "UIScrollView.h"
#include "UITextField.h"
#include "UITextView.h"

#include <QAbstractButton>
#include <algorithm>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {

// The text of STRING with each inline picture's name in brackets where it stands.
QString withPictures(const NSAttributedString& string)
{
    QString out = string.string();
    QList<NSAttributedString::Run> pictures;
    for (const NSAttributedString::Run& r : string.runs())
        if (r.attributes.contains(NSAttachmentAttributeName))
            pictures.append(r);
    // From the end, so that the earlier ranges stay where they are.
    std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.range.location > b.range.location; });
    for (const NSAttributedString::Run& r : pictures) {
        const auto name = r.attributes.value(NSAttachmentAttributeName).value<NSTextAttachment>().name;
        // The ranges index the plain string, and a replacement changes its length. With pictures
        // named "x" at 1 and 3, replacing at 3 first leaves position 1 valid; the other order
        // would push the second picture from 3 to 5.
        out.replace(r.range.location, r.range.length, QStringLiteral("[%1]").arg(name));
    }
    return out;
}

// The first cast that succeeds decides the text, so the order matters for a class that derives
// from another one tested here. A widget of none of these classes gives an empty text and is still
// listed.
QString shownText(const QWidget* w)
{
    if (auto* l = qobject_cast<const UILabel*>(w))
        return l->attributedText().isEmpty() ? l->text() : withPictures(l->attributedText());
    if (auto* l = qobject_cast<const DTAttributedLabel*>(w))
        return withPictures(l->attributedString());
    if (auto* b = qobject_cast<const UIButton*>(w))
        return b->currentTitle();
    if (auto* b = qobject_cast<const UIBadgeView*>(w))
        return b->text();
    if (auto* f = qobject_cast<const UITextField*>(w))
        return f->text();
    if (auto* t = qobject_cast<const UITextView*>(w))
        return t->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return {};
}

// False when W lies wholly outside a scrolling view around it (scrolled out of sight).
bool inSight(const QWidget* w)
{
    QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (!qobject_cast<const UIScrollView*>(p))
            continue;
        // Global coordinates let rectangles from different parents be intersected, and nested
        // scroll views keep narrowing the same rectangle. In a scroll view covering y 0 to 479, a
        // view 40 high at y 460 keeps 20 rows and counts as in sight; at y 500 nothing is left.
        r &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (r.isEmpty())
            return false;
    }
    return true;
}

bool shown(const QWidget* w) { return UISceneViewShown(w) && inSight(w); }

QJsonObject describeView(QWidget* window, QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    // The hit test needs window coordinates, unlike the screen position reported as x and y.
    const QPoint centre = w->mapTo(window, w->rect().center());
    // childAt passes over widgets that ignore mouse events, so such a view never finds itself
    // here.
    QWidget* hit = window->childAt(centre);
    // A view that takes no clicks itself (a key drawn on a keyboard) is clicked through the container under it,
    // which finds what lies at the point.
    const bool throughContainer = w->testAttribute(Qt::WA_TransparentForMouseEvents) && hit && hit->isAncestorOf(w);
    QJsonObject v{{"class", QString::fromLatin1(w->metaObject()->className())},
                  {"name", w->objectName()},
                  {"text", shownText(w)},
                  {"x", at.x()}, {"y", at.y()}, {"w", w->width()}, {"h", w->height()},
                  {"accessible", w->accessibleName()},
                  {"touchable", window->rect().contains(centre) && (hit == w || w->isAncestorOf(hit) || throughContainer)},
                  {"enabled", w->isEnabled()}};
    // The placeholder and picture keys are added only where they apply, so a client must allow for
    // their absence.
    if (auto* f = qobject_cast<const UITextField*>(w))
        v.insert("placeholder", f->placeholder());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        v.insert("placeholder", e->placeholderText());
    if (auto* iv = qobject_cast<const UIImageView*>(w); iv && !iv->image().isNull())
        v.insert("picture", QStringLiteral("%1x%2").arg(iv->image().size().width()).arg(iv->image().size().height()));
    return v;
}

} // namespace

QJsonObject UIWindowProbe::describeWindows()
{
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // Pending layout has to run before the children are measured, or the answer could carry
        // outdated frames.
        if (auto* v = qobject_cast<UIView*>(window))
            v->layoutTreeIfNeeded(); // as it is drawn
        QJsonArray views;
        // The search is recursive, so the views form a flat list. A nested window is skipped
        // because the outer loop meets it as a window of its own.
        for (QWidget* w : window->findChildren<QWidget*>())
            if (!w->isWindow() && shown(w))
                views.append(describeView(window, w));
        const QPoint at = window->mapToGlobal(QPoint(0, 0));
        windows.append(QJsonObject{{"class", QString::fromLatin1(window->metaObject()->className())},
                                   {"title", window->windowTitle()},
                                   {"active", window->isActiveWindow()},
                                   {"x", at.x()}, {"y", at.y()}, {"w", window->width()}, {"h", window->height()},
                                   {"views", views}});
    }
    return {{"display", qEnvironmentVariable("DISPLAY")}, {"windows", windows}};
}

bool UIWindowProbe::listen(const QString& name)
{
    m_server = new QLocalServer(this);
    // The option takes effect only if set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix this also removes the socket file of an instance still running, so instances running
    // side by side need different names.
    QLocalServer::removeServer(name); // a socket file left by an earlier run
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // One readyRead may bring half a line or several lines; an incomplete one stays
                // buffered until its end arrives.
                while (socket->canReadLine()) {
                    const QByteArray request = socket->readLine().trimmed();
                    const QJsonObject answer = request == "views" ? describeWindows()
                                                                  : QJsonObject{{"error", QStringLiteral("unknown request")}};
                    // Compact JSON holds no raw line breaks, so the newline marks the end of the
                    // answer.
                    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
                }
            });
        }
    });
    return true;
}

void UIWindowProbe::startFromEnvironment()
{
    const QString name = qEnvironmentVariable("OL_WINDOW_PROBE");
    if (name.isEmpty())
        return;
    auto* probe = new UIWindowProbe;
    // The application object must exist by now, as it becomes the owner. If listening fails, the
    // probe stays there idle and the application carries on.
    probe->setParent(qApp);
    if (!probe->listen(name))
        qWarning("OL_WINDOW_PROBE: cannot listen on %s", qPrintable(name));
}
