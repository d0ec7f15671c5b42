#pragma once
// A sticker source held in memory for pictures: the application's stickers ("family": wave, hug) and the festive
// group as if downloaded ("festive": rose, heart, fireworks), read from the resource folder ROOT (by default the
// application's, OLPersistentHelper::localSurprisePath); no update event is ever posted.
#include "Base/OLEventHandler.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLSurpriseManager.h"

#include <QMap>
#include <QPair>

class FixedStickerList : public OLSurpriseManagerDelegate {
public:
    explicit FixedStickerList(const QString& root = OLPersistentHelper::localSurprisePath())
    {
        const QList<QPair<QString, QStringList>> groups = {{"family", {"wave", "hug"}}, {"festive", {"rose", "heart", "fireworks"}}};
        const QMap<QString, QString> names = {{"wave", "挥手"}, {"hug", "抱抱"}, {"rose", "玫瑰"}, {"heart", "爱心"}, {"fireworks", "烟花"}};
        for (const auto& [code, stickers] : groups) {
            auto g = std::make_shared<OLSurpriseGroup>();
            g->groupCode = code;
            g->groupPath = root + "/" + code;
            for (const QString& s : stickers) {
                auto sticker = std::make_shared<OLSurprise>();
                sticker->surpriseCode = s;
                sticker->surpriseName = names.value(s);
                sticker->groupCode = code;
                sticker->surprisePath = g->groupPath + "/" + s;
                g->surpriseList.append(sticker);
            }
            list.append(g);
        }
    }
    void initialize() override {}
    void reset() override {}
    OLSurprisePtr getSurprise(const QString&) const override { return nullptr; }
    OLSurpriseGroupList surpriseList() const override { return list; }
    const OLEventHandler& eventSurpriseListUpdate() const override { return m_event; }

    OLSurpriseGroupList list;

private:
    OLEventHandler m_event{QStringLiteral("ol.fixed.stickers")};
};
