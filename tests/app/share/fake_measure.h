#pragma once
// A text measure with known results: every character is 15 wide, a line is 20 high, a line feed (or "\r\n")
// starts a new line. Rich text is measured over its string the same way, insets added.
#include "Share/NSString+OLShare.h"

#include <QStringList>
#include <cmath>

class FakeShareMeasure : public OLShareTextMeasure {
public:
    static constexpr int kLine = 20;
    static constexpr int kChar = 15;

    static int lines(const QString& text, qreal width)
    {
        const int perLine = std::max(1, int(width) / kChar);
        int n = 0;
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& line : t.split(QLatin1Char('\n')))
            n += std::max<int>(1, (int(line.size()) + perLine - 1) / perLine);
        return n;
    }
    CGSize plainSize(const QString& text, const UIFont&, int width) const override
    {
        if (text.isEmpty())
            return CGSize(0, 0);
        return CGSize(std::min<qreal>(text.size() * kChar, width), lines(text, width) * kLine);
    }
    CGFloat attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets) const override
    {
        if (text.isEmpty())
            return 0;
        return lines(text.string(), width - insets.left - insets.right) * kLine + insets.top + insets.bottom;
    }
};
