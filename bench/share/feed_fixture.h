#pragma once
// The family feed the feed benchmarks measure: shares of relatives with their comments, in the words people write
// (words, emoticons, an address, a phone number).
#include "Manager/Model/OLShare.h"

#include <QList>
#include <QStringList>

namespace olbench {

inline const QStringList& feedTexts()
{
    static const QStringList list = {
        QStringLiteral("周末带孙女去植物园，她第一次看到这么多郁金香:/微笑"),
        QStringLiteral("院子里的月季开了，今年开得特别好，大家有空来家里坐坐"),
        QStringLiteral("照片在这里 http://127.0.0.1:8080/album/12 大家看看"),
        QStringLiteral("有事打我电话 13812345678"),
        QStringLiteral("好的"),
        QStringLiteral("宝宝会走路了！:/快哭了 太激动了，一下午走了十几步，摔了也不哭"),
        QStringLiteral("国庆全家福，一张都舍不得删"),
    };
    return list;
}

// SHARES fresh family shares (nothing measured yet) with COMMENTS comments each; AS_LISTED gives each share its
// author's name and comment count, as a feed list receives them.
inline QList<OLSharePtr> familyFeed(int shares, int comments, bool asListed = true)
{
    const QStringList& texts = feedTexts();
    QList<OLSharePtr> list;
    list.reserve(shares);
    for (int i = 0; i < shares; ++i) {
        auto s = std::make_shared<OLShare>();
        s->setRole(0);
        s->setType(1);
        s->setShareId(QString::number(i));
        s->setUserId(QString::number(30000 + i % 40));
        if (asListed)
            s->setName(QStringLiteral("亲人%1").arg(i % 40));
        s->setContent(texts.at(i % texts.size()));
        for (int c = 0; c < comments; ++c) {
            auto m = std::make_shared<OLComment>();
            m->setShare(s);
            m->setUserId(QString::number(30000 + (i + c) % 40));
            m->setName(QStringLiteral("亲人%1").arg(c));
            m->setContent(texts.at((i + c + 1) % texts.size()));
            s->commentList().append(m);
        }
        if (asListed)
            s->setCommentCount(comments);
        list.append(s);
    }
    return list;
}

} // namespace olbench
