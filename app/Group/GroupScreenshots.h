#pragma once
// Screenshots of the group and quiz screens: without a service over data of the shapes of devserver's group
// fixtures (devserver/fixtures/groups/groups.json), with one over what it answers the demo user it seeded.
#include <functional>

class UIView;
class UIWindow;
class QString;

// The screens drawn from built data; with a service asked for (OLServiceScreenshotsAsked) only those the service
// does not serve (the check, the form's new and pop-up states, the question kinds, results, sharing, the answer
// details, the points pages).
int OLRenderGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
// With the demo user signed in: the group tab's pages, "MyGroup", the details as owner, member and visitor, the
// members, the form correcting a refused group, a question with its picture and the four rankings, from the
// service's answers.
int OLRenderServiceGroupScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
