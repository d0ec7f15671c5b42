/*
 * Turns HTML into attributed text in two passes. Parser builds a tree of nodes and resolves font,
 * colour and link on each one from the elements open around it. Emitter then walks the tree,
 * collapses whitespace, places line breaks and appends the runs. The willFlushBlock callback runs
 * in the second pass, before a block's children are emitted, so its changes to them still take
 * effect.
 */
#include "NSHTMLAttributedString.h"

namespace {

constexpr int kMaxDepth = 64;
constexpr qreal kMaxPictureSide = 4096;

const QStringList& blockTags()
{
    static const QStringList tags = {"p", "div", "body", "html", "h1", "h2", "h3", "blockquote", "li", "ul", "ol"};
    return tags;
}

// These elements have no content. They must not stay open, or the text after them would become
// their children.
bool isVoid(const QString& tag) { return tag == "img" || tag == "br" || tag == "hr" || tag == "meta"; }

// Decodes in one pass and does not read its own output again: "&amp;lt;" gives "&lt;", not "<".
QString decodeEntities(QStringView s)
{
    static const QHash<QString, QString> named = {{"amp", "&"},  {"lt", "<"},   {"gt", ">"},
                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", QString(QChar(0xa0))}};
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
            out += s[i];
            continue;
        }
        const qsizetype semi = s.indexOf(QLatin1Char(';'), i + 1);
        // A ";" more than 10 characters away is taken as unrelated, so a lone "&" in running text
        // stays as it is.
        if (semi < 0 || semi - i > 10) {
            out += s[i];
            continue;
        }
        const QStringView name = s.mid(i + 1, semi - i - 1);
        bool ok = false;
        char32_t code = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, the surrogate range and values above 0x10ffff are no characters; such a
            // reference stays as written.
            ok = ok && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
            if (ok)
                out += QString::fromUcs4(&code, 1);
        } else if (named.contains(name.toString())) {
            ok = true;
            out += named.value(name.toString());
        }
        // On success the index jumps to the ";". Otherwise just the "&" is copied and the loop
        // goes on with the character after it, so "&foo;" comes out whole.
        if (ok)
            i = semi;
        else
            out += s[i];
    }
    return out;
}

// The look that an open element hands down to its content; each level holds its own full copy.
struct Style {
    UIFont font;
    std::optional<UIColor> color;
    QString href;
};

// Maps a font size of 1 to 7 through the table, scaled by BASE over 16. A signed value counts from
// 3: "+1" with base 12 becomes 4, so 18 * 12 / 16 = 13.5. Values outside the table are clamped,
// and text that is no number gives BASE.
qreal fontSizeOfHtmlSize(const QString& v, qreal base)
{
    static const qreal sizes[] = {10, 13, 16, 18, 24, 32, 48};
    bool ok = false;
    int n = v.trimmed().toInt(&ok);
    if (!ok)
        return base;
    if (v.trimmed().startsWith(QLatin1Char('+')) || v.trimmed().startsWith(QLatin1Char('-')))
        n += 3;
    return sizes[qBound(1, n, 7) - 1] * base / 16;
}

// Builds the tree with two parallel stacks: the open elements and the style in force inside each.
// They must grow and shrink together, as the last entry of both describes the innermost open
// element.
class Parser {
public:
    Parser(const QString& text, const NSHTMLOptions& o) : m_text(text), m_options(o)
    {
        // A root of its own gives loose text a block to live in. It stays at the bottom of the
        // stack and no end tag closes it.
        m_root.tag = QStringLiteral("body");
        m_root.displayBlock = true;
        Style base;
        base.font = UIFont::fontWithName(o.defaultFontFamily, o.defaultFontSize * o.textSizeMultiplier);
        if (o.defaultFontFamily.isEmpty())
            base.font = UIFont::systemFontOfSize(o.defaultFontSize * o.textSizeMultiplier);
        base.color = o.defaultTextColor;
        m_base = base;
    }

    NSHTMLNode parse()
    {
        m_stack = {&m_root};
        m_styles = {m_base};
        qsizetype i = 0;
        QString pending;
        while (i < m_text.size()) {
            const QChar c = m_text[i];
            if (c == QLatin1Char('<')) {
                // The pending text goes along so that it can be stored before the tag changes the
                // style. When the index does not move, the "<" falls through and becomes text.
                const qsizetype next = readTag(i, pending);
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            pending += c;
            ++i;
        }
        // Stores the text after the last tag, and also text still pending when an unterminated
        // attribute value ended the reading.
        addText(pending);
        return m_root;
    }

private:
    // Reads a tag at I; returns the index after it, or I when the "<" opens no tag (it is text then).
    qsizetype readTag(qsizetype i, QString& pending)
    {
        const qsizetype n = m_text.size();
        if (i + 1 >= n)
            return i;
        const QChar c1 = m_text[i + 1];
        if (c1 == QLatin1Char('!')) {
            addText(pending);
            if (m_text.mid(i, 4) == QLatin1String("<!--")) {
                const qsizetype end = m_text.indexOf(QLatin1String("-->"), i + 4);
                // A comment or declaration without an end swallows the rest of the text.
                return end < 0 ? n : end + 3;
            }
            const qsizetype end = m_text.indexOf(QLatin1Char('>'), i);
            return end < 0 ? n : end + 1;
        }
        const bool closing = c1 == QLatin1Char('/');
        qsizetype p = i + (closing ? 2 : 1);
        // Only an ASCII letter starts a tag name, so "a < b" and "<3" remain text.
        if (p >= n || !(m_text[p].isLetter() && m_text[p].unicode() < 128))
            return i;
        const qsizetype nameStart = p;
        while (p < n && (m_text[p].isLetterOrNumber() && m_text[p].unicode() < 128))
            ++p;
        const QString tag = m_text.mid(nameStart, p - nameStart).toLower();
        QHash<QString, QString> attributes;
        bool selfClosing = false;
        // Attributes up to the closing ">" (quoted values may hold ">").
        while (p < n && m_text[p] != QLatin1Char('>')) {
            const QChar c = m_text[p];
            if (c.isSpace()) {
                ++p;
                continue;
            }
            if (c == QLatin1Char('/')) {
                selfClosing = true;
                ++p;
                continue;
            }
            // Each turn moves forward even on odd input: a name takes at least one character, or
            // the name is empty and the "=" below is consumed.
            const qsizetype a = p;
            while (p < n && !m_text[p].isSpace() && m_text[p] != QLatin1Char('=') && m_text[p] != QLatin1Char('>') &&
                   m_text[p] != QLatin1Char('/'))
                ++p;
            const QString name = m_text.mid(a, p - a).toLower();
            QString value;
            if (p < n && m_text[p] == QLatin1Char('=')) {
                ++p;
                if (p < n && (m_text[p] == QLatin1Char('"') || m_text[p] == QLatin1Char('\''))) {
                    const QChar q = m_text[p];
                    const qsizetype end = m_text.indexOf(q, p + 1);
                    if (end < 0)
                        return n; // an unterminated value swallows the rest, as browsers do
                    value = decodeEntities(QStringView(m_text).mid(p + 1, end - p - 1));
                    p = end + 1;
                } else {
                    const qsizetype v = p;
                    // A "/" belongs to an unquoted value, so addresses survive: <a href=x/y/> has
                    // the value "x/y/" and is not self-closing.
                    while (p < n && !m_text[p].isSpace() && m_text[p] != QLatin1Char('>'))
                        ++p;
                    value = decodeEntities(QStringView(m_text).mid(v, p - v));
                }
            }
            if (!name.isEmpty())
                attributes.insert(name, value);
            // Only a "/" after the last attribute makes the element empty.
            selfClosing = false;
        }
        // The text before the tag must be stored first, while the old style and parent are still
        // on top of the stacks.
        addText(pending);
        if (closing)
            close(tag);
        else
            open(tag, attributes, selfClosing || isVoid(tag));
        return p < n ? p + 1 : n;
    }

    void addText(QString& pending)
    {
        if (pending.isEmpty())
            return;
        NSHTMLNode t;
        // Entities are decoded after the tags were split off, so "&lt;b&gt;" shows as "<b>" and
        // opens nothing.
        t.text = decodeEntities(pending);
        pending.clear();
        const Style& s = m_styles.last();
        t.font = s.font;
        t.color = s.color;
        t.href = s.href;
        t.fontPointSize = s.font.pointSize();
        m_stack.last()->children.append(t);
    }

    void open(const QString& tag, const QHash<QString, QString>& attributes, bool empty)
    {
        NSHTMLNode e;
        e.tag = tag;
        e.attributes = attributes;
        e.displayBlock = blockTags().contains(tag);
        // Starts from the parent's style, so whatever the tag does not change is inherited.
        Style s = m_styles.last();
        if (tag == "b" || tag == "strong")
            s.font.setBold(true);
        else if (tag == "i" || tag == "em")
            s.font.setItalic(true);
        else if (tag == "u")
            s.font.setUnderline(true);
        else if (tag == "a")
            s.href = attributes.value("href");
        else if (tag == "font") {
            if (attributes.contains("color")) {
                const QColor c = QColor::fromString(attributes.value("color"));
                if (c.isValid())
                    s.color = c;
            }
            if (attributes.contains("face") && !attributes.value("face").isEmpty())
                s.font.setFamily(attributes.value("face"));
            // The size is relative to the default size, not the inherited one, so nested "+1"
            // sizes do not add up.
            if (attributes.contains("size"))
                s.font.setPixelSize(qMax(1, qRound(fontSizeOfHtmlSize(attributes.value("size"),
                                                                      m_options.defaultFontSize * m_options.textSizeMultiplier))));
        } else if (tag == "img") {
            const auto side = [&](const char* key) {
                // A missing side, or one that is no plain number such as "50%", reads as 0.
                return qBound<qreal>(0, attributes.value(QLatin1String(key)).toDouble(), kMaxPictureSide);
            };
            e.attachmentSize = CGSize(side("width"), side("height"));
        }
        e.font = s.font;
        e.color = s.color;
        e.href = s.href;
        e.fontPointSize = s.font.pointSize();
        // Beyond 64 open elements a new one is added as a leaf, and its content goes to the
        // deepest open element. This bounds the stacks here and the recursion in Emitter.
        if (empty || m_stack.size() > kMaxDepth) {
            m_stack.last()->children.append(e);
            return;
        }
        m_stack.last()->children.append(e);
        // The pointer into the list stays valid because only the innermost element's list grows,
        // and none of that list's nodes are open at that time. Appending to an outer list here
        // could move nodes the stack points to.
        m_stack.append(&m_stack.last()->children.last());
        m_styles.append(s);
    }

    // Closes the nearest open element of this name along with everything inside it: in
    // "<b><i>x</b>y" the "y" is plain again. An end tag that matches nothing is ignored.
    void close(const QString& tag)
    {
        for (qsizetype k = m_stack.size() - 1; k > 0; --k) {
            if (m_stack[k]->tag != tag)
                continue;
            m_stack.resize(k);
            m_styles.resize(k);
            return;
        }
    }

    const QString& m_text;
    const NSHTMLOptions& m_options;
    NSHTMLNode m_root;
    Style m_base;
    QList<NSHTMLNode*> m_stack;
    QList<Style> m_styles;
};

// Writes the tree out with breaks and spaces held back: the two flags note that one is due, and it
// is written only when visible content follows. So "<p>a</p> <p>b</p>" gives "a", a newline and
// "b", with nothing after it.
class Emitter {
public:
    explicit Emitter(const NSHTMLOptions& o) : m_options(o) {}

    void block(NSHTMLNode& node)
    {
        if (m_options.willFlushBlock)
            m_options.willFlushBlock(node);
        breakLine();
        for (NSHTMLNode& child : node.children)
            emitNode(child);
        m_breakBefore = true;
    }

    NSAttributedString result() const { return m_out; }

private:
    void breakLine()
    {
        // A line that has already ended is not ended again, so nested or adjacent blocks leave no
        // empty lines between them.
        if (!m_out.isEmpty() && !m_out.string().endsWith(QLatin1Char('\n')))
            append(QStringLiteral("\n"), {});
        m_breakBefore = false;
        m_spaceBefore = false;
    }

    void emitNode(NSHTMLNode& node)
    {
        if (node.tag == "br") {
            // Unlike a block's break this newline is written at once, so two in a row do make an
            // empty line.
            append(QStringLiteral("\n"), {});
            m_spaceBefore = false;
            return;
        }
        if (node.tag.isEmpty()) {
            emitText(node);
            return;
        }
        // Comes before the block test because emitImage handles block display itself.
        if (node.tag == "img") {
            emitImage(node);
            return;
        }
        if (node.displayBlock) {
            block(node);
            return;
        }
        for (NSHTMLNode& child : node.children)
            emitNode(child);
    }

    QVariantMap style(const NSHTMLNode& node) const
    {
        QVariantMap a;
        a.insert(NSFontAttributeName, QVariant::fromValue<QFont>(node.font));
        a.insert(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(node.color.value_or(UIColor::blackColor())));
        if (!node.href.isEmpty()) {
            a.insert(NSLinkAttributeName, node.href);
            // Replaces the text colour set above, so a link has the link colour even inside a
            // coloured font element.
            a.insert(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(m_options.linkColor));
            if (!m_options.linkHighlightColor.isEmpty())
                a.insert(NSLinkHighlightColorAttributeName, m_options.linkHighlightColor);
        }
        if (node.font.underline() || (!node.href.isEmpty() && m_options.linkDecoration))
            a.insert(NSUnderlineStyleAttributeName, 1);
        return a;
    }

    void emitText(const NSHTMLNode& node)
    {
        bool started = false;
        QString collapsed;
        for (QChar c : node.text) {
            // A no-break space also counts as a space for isSpace(), so it is excepted here to
            // survive collapsing.
            if (c.isSpace() && c != QChar(0xa0)) {
                m_spaceBefore = true;
                continue;
            }
            if (!started) {
                started = true;
                const bool space = m_spaceBefore;
                // The first visible character settles what was held back, and a due line break
                // wins over a due space.
                if (m_breakBefore)
                    breakLine();
                // A space between two nodes takes the plain look (never a link's underline).
                else if (space && !m_out.isEmpty() && !m_out.string().endsWith(QLatin1Char('\n'))) {
                    QVariantMap plain = style(node);
                    plain.remove(NSLinkAttributeName);
                    plain.remove(NSLinkHighlightColorAttributeName);
                    plain.remove(NSUnderlineStyleAttributeName);
                    append(QStringLiteral(" "), plain);
                }
            } else if (m_spaceBefore) {
                // Inner whitespace of any length becomes one space. Whitespace at the end of the
                // node only leaves the flag set for the next node.
                collapsed += QLatin1Char(' ');
            }
            m_spaceBefore = false;
            collapsed += c;
        }
        if (!collapsed.isEmpty())
            append(collapsed, style(node));
    }

    void emitImage(const NSHTMLNode& node)
    {
        if (node.displayBlock || m_breakBefore)
            breakLine();
        else if (m_spaceBefore && !m_out.isEmpty() && !m_out.string().endsWith(QLatin1Char('\n')))
            append(QStringLiteral(" "), style(node));
        m_spaceBefore = false;
        QVariantMap a = style(node);
        a.insert(NSAttachmentAttributeName,
                 QVariant::fromValue(NSTextAttachment{node.attributes.value("src"), node.attachmentSize, true}));
        // The parser leaves both heights at 0, so a style is passed on only where the callback has
        // set one.
        if (node.paragraphStyle.minimumLineHeight > 0 || node.paragraphStyle.maximumLineHeight > 0)
            a.insert(NSParagraphStyleAttributeName, QVariant::fromValue(node.paragraphStyle));
        append(QString(QChar::ObjectReplacementCharacter), a);
        if (node.displayBlock)
            m_breakBefore = true;
    }

    void append(const QString& s, const QVariantMap& attributes)
    {
        m_out.appendAttributedString(NSAttributedString(s, attributes));
    }

    const NSHTMLOptions& m_options;
    NSAttributedString m_out;
    bool m_breakBefore = false;
    bool m_spaceBefore = false;
};

} // namespace

NSAttributedString NSAttributedStringFromHTML(const QByteArray& utf8, const NSHTMLOptions& options)
{
    const QString text = QString::fromUtf8(utf8);
    // Parser keeps a reference to the text, which is therefore a local that outlives it; the
    // returned tree holds its own strings.
    NSHTMLNode root = Parser(text, options).parse();
    Emitter e(options);
    e.block(root);
    return e.result();
}
