/*
 * Finds and changes named items by a linear search in which the first match counts, and ties nodes
 * to their post.
 */
#include "Dynamic/ui/WeiboContent.h"

ObjDataPtr ContentData::getObjData(const ObjDataList& list, const QString& name)
{
    for (const ObjDataPtr& item : list)
        if (item && item->type == name)
            return item;
    return nullptr;
}

QString ContentData::getObjDataValue(const ObjDataList& list, const QString& name)
{
    const ObjDataPtr item = getObjData(list, name);
    return item ? item->data : QString();
}

void ContentData::setObjDataValue(const ObjDataList& list, const QString& name, const QString& value)
{
    if (const ObjDataPtr item = getObjData(list, name))
        item->data = value;
}

void WeiboData::appendContent(const ContentDataPtr& node)
{
    if (!node)
        return;
    // The link is weak because the post owns the node: a shared pointer back would keep both alive
    // forever.
    node->parent = weak_from_this();
    contents.append(node);
}
