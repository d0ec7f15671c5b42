#pragma once
// The layouts of comment and praise rows, computed from the records (see OLShare+NewUI.h for W, the measure and
// "now"). User links are made by OLFeedMarkup: only an id of digits gets one.
//
// OLCommentUI: the comment texts and heights of the comment list cell's four looks (family list and detail,
// anonymous list and detail).
// OLCommentNewDetail: the family comment row of the detail page (FamilyCommentDetailCell).
// OLCommentNewAnony: the comment row of an anonymous thread (AnonymCommentCell).
// OLCommentNewUI: the family comment row under a share in the list (FamilyCommentCell).
// OLPraiseUI: the line of the praising users' names.
#include "Manager/Model/OLShare.h"
#include "Share/OLFeedMarkup.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"

#include <QList>
#include <QString>

class OLCommentUI {
public:
    static QString commentContent(const OLComment& c);
    static QString detailCommentContent(const OLComment& c);
    static QString anonymCommentContent(const OLComment& c);
    // The text width of the comment's labels: the set width when not 0, else W - 104.
    static int contentMaxWidth(const OLComment& c);
    static void setContentMaxWidth(const OLComment& c, int width);
    // The names of the list form with their links: the commenter's at 0 and the answered one after "回复".
    static QList<OLFeedNameLink> contentLinks(const OLComment& c);
    static QList<OLFeedNameLink> detailContentLinks(const OLComment& c);
    // The comment's labels in the family list and detail looks (rich text with the name links) and the anonymous
    // list and detail looks (plain, at most 300 high), built the first time one is asked for within the text width
    // and kept with the record: the cells move them into their views, laid out once. A label that went with its
    // cell is built again.
    static DTAttributedLabel* contentLable(const OLComment& c);
    static DTAttributedLabel* detailContentLable(const OLComment& c);
    static UILabel* anonymContentLable(const OLComment& c);
    static UILabel* anonymDetailContentLable(const OLComment& c);
    static int contentHeight(const OLComment& c);
    static int portraitContentHeight(const OLComment& c);
    static int anonymContentHeight(const OLComment& c);
    static int anonymDetailContentHeight(const OLComment& c);
};

class OLCommentNewDetail {
public:
    static CGFloat NewDetailCommentContentHeight(const OLComment& c);
    static CGRect NewDetailMessageIconRect(const OLComment& c);
    static CGRect NewDetailPortraitRect(const OLComment& c);
    static CGRect NewDetailCommentNameRect(const OLComment& c);
    static CGRect NewDetailCommentContentRect(const OLComment& c);
    static CGRect NewDetailTimeRect(const OLComment& c);
    static QString NewDetailCommentContent(const OLComment& c);
    static NSAttributedString NewDetailCommentAttributeString(const OLComment& c);
    static QString NewGetTime(const OLComment& c);
};

class OLCommentNewAnony {
public:
    static QString NewAnonyCommentContent(const OLComment& c);
    static NSAttributedString NewAnonyContentAttributeString(const OLComment& c);
    static CGRect NewAnonyCommentRect(const OLComment& c);
    static CGFloat NewAnonyContentHeight(const OLComment& c);
    static CGRect NewAnonyFloorRect(const OLComment& c);
    static CGRect NewAnonyTimeRect(const OLComment& c);
    // "楼主" for the share's author, else the alias in use, else "%@F" of the floor.
    static QString NewGetFloorName(const OLComment& c);
    static QString NewGetTime(const OLComment& c);
};

class OLCommentNewUI {
public:
    static QString NewListCommentContent(const OLComment& c);
    static NSAttributedString NewListCommentAttributeString(const OLComment& c);
    static CGRect NewListCommentContentRect(const OLComment& c);
    static CGFloat NewListCommentContentHeight(const OLComment& c);
    static QString NewGetTime(const OLComment& c);
};

class OLPraiseUI {
public:
    // The praising users by alias, else name, joined by ", "; "" when nobody praised.
    static QString praiseContent(const OLPraise& p);
    // One link per praising user over its name: the first at 0, each next 2 after the end of the one before.
    static QList<OLFeedNameLink> praiseLinks(const OLPraise& p);
    // The praise line in COLOR with its links; kept with the record and built again when the count of users changes.
    static NSAttributedString praiseAttributedString(const OLPraise& p, const UIColor& color);
    // The label of that line, kept with the record and given the new line when the count of users changes; null
    // when nobody praised.
    static DTAttributedLabel* contentLable(const OLPraise& p, const UIColor& color);
    static int contentHeight(const OLPraise& p);
    static int portraitContentHeight(const OLPraise& p) { return contentHeight(p); }
};
