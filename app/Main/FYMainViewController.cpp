#include "FYMainViewController.h"

#include "Common/OLStyle.h"

FYMainViewController::FYMainViewController() { setTitle(QStringLiteral("托维玛")); }

void FYMainViewController::viewDidLoad()
{
    UIView* v = view();
    v->setBackgroundColor(OLPalette::groupedBackground());
    auto* label = new UILabel(CGRect(20, 0, v->frame().width() - 40, v->frame().height() - 64));
    label->setText(QStringLiteral("FYMain\nFYMainViewController"));
    label->setNumberOfLines(0);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(OLPalette::textSecondary());
    v->addSubview(label);
}

void FYMainViewController::makeCall(const QString& callee, bool withVideo)
{
    m_requests.append(QStringLiteral("makeCall %1 %2").arg(callee, withVideo ? "video" : "voice"));
}

void FYMainViewController::showSharePage(int page) { m_requests.append(QStringLiteral("showSharePage %1").arg(page)); }

void FYMainViewController::showFamilySharePage() { m_requests.append(QStringLiteral("showFamilySharePage")); }
